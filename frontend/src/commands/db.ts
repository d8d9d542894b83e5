import { invoke } from "../shell/core";

export interface DbConnectionDetail {
  server: string;
  port: number;
  user: string;
  pass: string;
  database: string;
}

export interface DbQueryTable {
  key: string;
  label: string;
  name: string;
  default_column: string;
}

export type DbRow = Record<string, unknown>;

export interface DbQueryResult {
  rows?: DbRow[];
  truncated?: boolean;
  id_column?: string;
}

// Argument records are types, not interfaces, so that they pass as invoke's argument record.
export type QueryDbRowsArgs = {
  tableKey: string;
  column: string;
  value: string;
  contains: boolean;
};

export type DeleteDbRowsArgs = {
  tableKey: string;
  ids: string[];
  password: string;
};

export const checkDbStatus = (): Promise<boolean> => invoke("check_db_status");

// Connects again from db.json; answers a text, fails with the connect error's text.
export const reconnectDb = (): Promise<string> => invoke("reconnect_db");

export const getDbConfig = (): Promise<DbConnectionDetail> => invoke("get_db_config");

export const connectDbHandler = (args: { connectionDetail: DbConnectionDetail }): Promise<string> =>
  invoke("connect_db_handler", args);

export const getDbQueryTables = (): Promise<DbQueryTable[]> => invoke("get_db_query_tables");

export const getDbQueryColumns = (args: { tableKey: string }): Promise<string[]> => invoke("get_db_query_columns", args);

export const queryDbRows = (args: QueryDbRowsArgs): Promise<DbQueryResult> => invoke("query_db_rows", args);

export const deleteDbRows = (args: DeleteDbRowsArgs): Promise<string> => invoke("delete_db_rows", args);
