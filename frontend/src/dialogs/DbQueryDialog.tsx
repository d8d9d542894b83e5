import { memo, useEffect, useRef, useState, type FormEvent } from "react";
import { Dialog, Slide } from "@mui/material";
import type { TransitionProps } from "@mui/material/transitions";
import { forwardRef, type ReactElement, type Ref } from "react";
import { useI18n } from "../i18n/useI18n";
import { db } from "../commands";
import type { DbQueryResult as QueryResult, DbQueryTable as QueryTable, DbRow as Row } from "../commands/db";
import { useBusyTask } from "../root/busyTask";
import { errorText, type HandleOpenAlertDialog, type HandleOpenLoader } from "../root/types";
import { Dropdown } from "../widgets/Dropdown";
import { TextField } from "../widgets/TextField";
import { CloseIcon, DatabaseIcon } from "../widgets/icons";
import { DbQueryTable } from "./DbQueryTable";

export interface DbQueryDialogProps {
  isOpen: boolean;
  isDatabaseOnline: boolean;
  HandleClose: () => void;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

const BATCH_SERIAL = "*batch-serial*";
const ROW_LIMIT = 500;
const fallbackTables: QueryTable[] = [
  { key: "operation", label: "Operation data", name: "tb_operation_data", default_column: BATCH_SERIAL },
  { key: "barcode", label: "Barcode", name: "tb_barcode", default_column: BATCH_SERIAL },
];

const SlideDown = forwardRef(function SlideDown(props: TransitionProps & { children: ReactElement }, ref: Ref<unknown>) {
  return <Slide direction="down" ref={ref} {...props} />;
});

export const DbQueryDialog = memo(function DbQueryDialog({ isOpen, isDatabaseOnline, HandleClose, HandleOpenLoader, HandleOpenAlertDialog }: DbQueryDialogProps) {
  const { t } = useI18n();
  const [tables, setTables] = useState<QueryTable[]>(fallbackTables);
  const [tableKey, setTableKey] = useState("operation");
  const [columns, setColumns] = useState<string[]>([BATCH_SERIAL]);
  const [column, setColumn] = useState(BATCH_SERIAL);
  const [value, setValue] = useState("");
  const [contains, setContains] = useState(false);
  const [rows, setRows] = useState<Row[]>([]);
  const [idColumn, setIdColumn] = useState("ID");
  const [truncated, setTruncated] = useState(false);
  const [selection, setSelection] = useState<string[]>([]);
  const [password, setPassword] = useState("");
  const [confirming, setConfirming] = useState(false);
  const columnRef = useRef(column);
  columnRef.current = column;
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  useEffect(() => {
    if (isOpen) return;
    setRows([]);
    setTruncated(false);
    setSelection([]);
    setPassword("");
    setConfirming(false);
  }, [isOpen]);

  useEffect(() => {
    if (!isOpen) return;
    let alive = true;
    db.getDbQueryTables()
      .then((answer) => {
        if (!alive || !Array.isArray(answer)) return;
        setTables(answer);
        if (answer.length > 0 && !answer.some((table) => table.key === tableKey)) setTableKey(answer[0].key);
      })
      .catch((error) => alive && HandleOpenAlertDialog("error", errorText(error)));
    return () => {
      alive = false;
    };
  }, [isOpen, tableKey, HandleOpenAlertDialog]);

  useEffect(() => {
    if (!isOpen || !isDatabaseOnline) return;
    let alive = true;
    void busy(
      async () => {
        const answer = await db.getDbQueryColumns({ tableKey });
        if (!alive) return;
        const list = Array.isArray(answer) && answer.length > 0 ? answer : [BATCH_SERIAL];
        setColumns(list);
        if (!list.includes(columnRef.current)) setColumn(BATCH_SERIAL);
      },
      (error) => {
        if (!alive) return;
        setColumns([BATCH_SERIAL]);
        setColumn(BATCH_SERIAL);
        HandleOpenAlertDialog("error", errorText(error));
      },
    );
    return () => {
      alive = false;
    };
  }, [isOpen, isDatabaseOnline, tableKey, busy, HandleOpenAlertDialog]);

  const takeResult = (result: QueryResult) => {
    setRows(result?.rows ?? []);
    setIdColumn(result?.id_column || "ID");
    setTruncated(result?.truncated === true);
  };

  const search = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!isDatabaseOnline) return HandleOpenAlertDialog("error", t("dbQuery.needOnline"));
    const trimmed = value.trim();
    if (trimmed === "") return HandleOpenAlertDialog("warn", t("dbQuery.needValue"));
    await busy(async () => {
      const result = await db.queryDbRows({ tableKey, column, value: trimmed, contains });
      takeResult(result);
      setSelection([]);
      setConfirming(false);
      if (!result?.rows || result.rows.length === 0) HandleOpenAlertDialog("information", t("dbQuery.noRows"));
    });
  };

  const remove = async () => {
    if (!isDatabaseOnline) return HandleOpenAlertDialog("error", t("dbQuery.needOnline"));
    if (selection.length === 0) return HandleOpenAlertDialog("warn", t("dbQuery.needSelection"));
    if (!confirming) return setConfirming(true);
    if (password === "") return HandleOpenAlertDialog("warn", t("dbQuery.passwordHint"));
    await busy(async () => {
      const answer = await db.deleteDbRows({ tableKey, ids: selection, password });
      HandleOpenAlertDialog("success", answer);
      setPassword("");
      setConfirming(false);
      setSelection([]);
      const trimmed = value.trim();
      if (trimmed !== "") {
        try {
          takeResult(await db.queryDbRows({ tableKey, column, value: trimmed, contains }));
        } catch (error) {
          HandleOpenAlertDialog("error", errorText(error));
        }
      } else {
        setRows([]);
      }
    });
  };

  const tableLabel = (table: QueryTable) =>
    table.key === "operation" ? t("dbQuery.operationData") : table.key === "barcode" ? t("dbQuery.barcode") : table.label;
  const columnLabel = (name: string) => (name === BATCH_SERIAL ? t("dbQuery.batchOrSerial") : name);
  const currentTable = tables.find((table) => table.key === tableKey);
  const changeSelection = (next: string[]) => {
    setSelection(next);
    setConfirming(false);
  };

  return (
    <Dialog
      open={isOpen}
      keepMounted
      onClose={HandleClose}
      slots={{ transition: SlideDown }}
      maxWidth={false}
      sx={{ "& .MuiDialog-container": { alignItems: "flex-start" } }}
      slotProps={{
        paper: {
          sx: { mt: "64px", mb: "24px", mx: "16px", width: "calc(100vw - 32px)", maxWidth: "1400px", height: "calc(100vh - 88px)", maxHeight: "calc(100vh - 88px)", borderRadius: "16px" },
        },
      }}
    >
      <div className="flex h-full flex-col gap-2 bg-white p-4 text-[14px]" data-testid="db-query">
        <div className="flex items-center justify-between">
          <span className="flex items-center gap-2 text-[16px] font-bold text-gray-800">
            <DatabaseIcon size={20} />
            {t("dbQuery.title")}
          </span>
          <button type="button" aria-label="Close" onClick={HandleClose} className="rounded-full p-1.5 text-gray-600 hover:bg-gray-200">
            <CloseIcon size={20} />
          </button>
        </div>
        <p className="text-[12px] text-gray-500">{t("dbQuery.help")}</p>
        <form onSubmit={search} className="flex items-end gap-2">
          <Dropdown
            label={t("dbQuery.table")}
            width="12rem"
            value={currentTable ? tableLabel(currentTable) : tableKey}
            list_value={tables.map(tableLabel)}
            HandleValueChange={(label) => {
              const table = tables.find((entry) => tableLabel(entry) === label);
              if (!table) return;
              setTableKey(table.key);
              setRows([]);
              changeSelection([]);
            }}
          />
          <Dropdown
            label={t("dbQuery.column")}
            width="16rem"
            value={columnLabel(column)}
            list_value={columns.map(columnLabel)}
            HandleValueChange={(label) => setColumn(columns.find((name) => columnLabel(name) === label) ?? BATCH_SERIAL)}
          />
          <TextField label={t("dbQuery.value")} width="18rem" value={value} placeholder={t("dbQuery.valuePlaceholder")} HandleValueChange={setValue} />
          <label className="flex min-h-9 items-center gap-1 text-sm text-gray-700">
            <input type="checkbox" checked={contains} onChange={(e) => setContains(e.target.checked)} />
            {t("dbQuery.contains")}
          </label>
          <button type="submit" disabled={!isDatabaseOnline} className="min-h-9 rounded-lg bg-blue-600 px-4 text-sm font-bold text-white disabled:opacity-50">
            {t("dbQuery.search")}
          </button>
        </form>
        <div className="flex justify-between text-[12px] text-gray-600" data-testid="db-query-status">
          <span>
            {t("dbQuery.results", { count: rows.length })}
            {truncated && ` — ${t("dbQuery.limited", { limit: ROW_LIMIT })}`}
          </span>
          {!isDatabaseOnline && <span className="text-red-600">{t("dbQuery.needOnline")}</span>}
        </div>
        <DbQueryTable rows={rows} idColumn={idColumn} selection={selection} emptyText={t("dbQuery.empty")} HandleSelectionChange={changeSelection} />
        <div className="flex items-center justify-end gap-3">
          <span className="text-[12px] text-gray-600">{t("dbQuery.selected", { count: selection.length })}</span>
          <label className="flex items-center gap-2 text-sm text-gray-700">
            {t("dbQuery.password")}
            <input
              type="password"
              autoComplete="off"
              value={password}
              placeholder={t("dbQuery.passwordHint")}
              onChange={(e) => setPassword(e.target.value)}
              className="min-h-9 rounded-lg border border-gray-300 px-2 text-sm outline-none focus:border-blue-500"
            />
          </label>
          <button
            type="button"
            disabled={!isDatabaseOnline || selection.length === 0}
            onClick={() => void remove()}
            className={`min-h-9 rounded-lg px-4 text-sm font-bold text-white disabled:opacity-50 ${confirming ? "bg-red-800" : "bg-red-600"}`}
          >
            {confirming ? t("dbQuery.confirmDelete", { count: selection.length }) : t("dbQuery.deleteSelected")}
          </button>
        </div>
      </div>
    </Dialog>
  );
});
