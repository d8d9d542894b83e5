// The label-printing commands of the back end, typed: BarTender's settings, the label formats and
// their field mappings, and the print routes.
import { invoke } from "../shell/core";

export interface BartenderConfig {
  "BarTender Executable": string;
  "Folder Label Format": string;
}

export interface BartenderConfigInfo extends BartenderConfig {
  "Data Source Path": string;
  // False for settings that came from another station and were not saved on this one yet.
  "Confirmed On This PC": boolean;
}

// Parameter (record column or ":RUNNING_NUMBER:") to BarTender substring name.
export type FormatMapping = Record<string, string>;

export type RunBartenderCsvArgs = {
  bartenderPath: string;
  formatPath: string;
  csvOutputPath: string;
  values: Record<string, string>;
  quantity: string;
};

export type RunBartenderXmlArgs = {
  bartenderPath: string;
  formatPath: string;
  xmlOutputPath: string;
  values: Record<string, string>;
};

export const getBartenderConfig = (): Promise<BartenderConfigInfo> => invoke("get_bartender_config");

export const saveBartenderConfig = (args: { config: BartenderConfig }): Promise<null> => invoke("save_bartender_config", args);

export const listBtwFiles = (args: { folderPath: string }): Promise<string[]> => invoke("list_btw_files", args);

export const readFormatBartenderConfig = (args: { filename: string }): Promise<unknown> => invoke("read_format_bartender_config", args);

export const saveFormatBartenderConfig = (args: { filename: string; payload: FormatMapping }): Promise<null> =>
  invoke("save_format_bartender_config", args);

export const runBartenderCsv = (args: RunBartenderCsvArgs): Promise<string> => invoke("run_bartender_csv", args);

export const runBartenderXml = (args: RunBartenderXmlArgs): Promise<string> => invoke("run_bartender_xml", args);

export const runBartenderXmlAndPrint = (args: RunBartenderXmlArgs & { printerName: string }): Promise<string> =>
  invoke("run_bartender_xml_and_print", args);
