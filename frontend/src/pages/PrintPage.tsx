import { memo, useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { Tooltip } from "@mui/material";
import { getBartenderConfig, listBtwFiles, readFormatBartenderConfig, runBartenderCsv, type FormatMapping } from "../commands/labels";
import { checkPathExists, getDataBatchSn, readLogFile, type BarcodeMatrix, type MasterDataCell, type RecordRow } from "../commands/station";
import { FormatMappingDialog } from "../dialogs/FormatMappingDialog";
import { batchSerials } from "../steps/serials";
import {
  RUNNING_NUMBER,
  digitOfName,
  expectedFormatName,
  formatParameters,
  joinPath,
  mappingFileName,
  matrixNameOfPart,
  printValues,
  serialMatches,
} from "../labels/labelRules";
import { useBusyTask } from "../root/busyTask";
import { errorText, type HandleOpenAlertDialog, type HandleOpenLoader } from "../root/types";
import { ActionButton } from "../widgets/ActionButton";
import { Dropdown } from "../widgets/Dropdown";
import { TextField } from "../widgets/TextField";
import { CheckIcon, ChevronLeftIcon, ErrorIcon, GearIcon, PrinterIcon, RefreshIcon, WarningIcon } from "../widgets/icons";
import { getPlatformInfo } from "../widgets/pageState";
import { useI18n } from "../i18n/useI18n";

export interface PrintPageProps {
  isDatabaseOnline: boolean;
  dataEntry: BarcodeMatrix[];
  dataForMapping: MasterDataCell[];
  HandlePageSelect: (value: unknown) => void;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

const text = (value: unknown) => (typeof value === "string" ? value : value == null ? "" : String(value));

// `found`: the path exists; `ready` also asks what else printing needs of it.
function StatusLine({ name, path, found, ready = found, testId }: { name: string; path: string; found: boolean; ready?: boolean; testId: string }) {
  const shown = path === "" ? "Not set yet" : found ? path : `Path not found: ${path}`;
  return (
    <div className="flex items-center gap-3 rounded-lg border border-gray-200 bg-white px-3 py-2" data-testid={testId}>
      <span className={ready ? "text-green-600" : "text-red-600"}>{ready ? <CheckIcon size={20} /> : <ErrorIcon size={20} />}</span>
      <div className="min-w-0 flex-1">
        <div className="text-sm font-bold text-gray-800">{name}</div>
        <Tooltip title={path}>
          <div className="truncate text-xs text-gray-500">{shown}</div>
        </Tooltip>
      </div>
      <span className={`text-sm font-bold ${ready ? "text-green-600" : "text-red-600"}`}>{ready ? "OK" : "Not OK"}</span>
    </div>
  );
}

function SerialCells({ parameters, record, serialColumn, testId }: { parameters: string[]; record: RecordRow; serialColumn: string; testId: string }) {
  return (
    <div className="flex overflow-x-auto rounded-lg border border-gray-300" data-testid={testId}>
      {parameters.map((parameter, index) => {
        const serial = parameter === RUNNING_NUMBER;
        return (
          <div key={`${parameter}-${index}`} className="flex min-w-24 flex-col border-r border-gray-300 last:border-r-0">
            <div className="bg-gray-100 px-2 py-1 text-center text-xs font-bold text-gray-700">{parameter}</div>
            <div className={`px-2 py-1 text-center text-sm ${serial ? "bg-yellow-200 font-bold" : ""}`}>{text(record[serial ? serialColumn : parameter])}</div>
          </div>
        );
      })}
    </div>
  );
}

export const PrintPage = memo(function PrintPage({ isDatabaseOnline, dataEntry, dataForMapping, HandlePageSelect, HandleOpenLoader, HandleOpenAlertDialog }: PrintPageProps) {
  const { t } = useI18n();
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);
  const [batchNumber, setBatchNumber] = useState("");
  const [record, setRecord] = useState<RecordRow | null>(null);
  const [executable, setExecutable] = useState("");
  const [folder, setFolder] = useState("");
  const [executableReady, setExecutableReady] = useState(false);
  // Settings that came from another station and were not saved here print nothing.
  const [confirmed, setConfirmed] = useState(true);
  const [folderReady, setFolderReady] = useState(false);
  const [formats, setFormats] = useState<string[]>([]);
  const [format, setFormat] = useState("");
  const [parameters, setParameters] = useState<string[]>([]);
  const [digit, setDigit] = useState("");
  const [serials, setSerials] = useState<string[]>([]);
  const [checkText, setCheckText] = useState("");
  const [checkResult, setCheckResult] = useState<boolean | null>(null);
  const [isMappingOpen, setMappingOpen] = useState(false);
  // The load reads the latest list even when it runs before a redraw.
  const formatsRef = useRef<string[]>([]);
  formatsRef.current = formats;

  useEffect(() => {
    let alive = true;
    (async () => {
      try {
        const info = await getBartenderConfig();
        if (!alive) return;
        const exe = info["BarTender Executable"];
        const dir = info["Folder Label Format"];
        setExecutable(exe);
        setFolder(dir);
        setConfirmed(info["Confirmed On This PC"] || exe === "");
        const exeReady = exe !== "" && (await checkPathExists({ path: exe }));
        if (alive) setExecutableReady(exeReady);
        const dirReady = dir !== "" && (await checkPathExists({ path: dir }));
        if (alive) setFolderReady(dirReady);
        if (dir !== "") {
          const names = await listBtwFiles({ folderPath: dir });
          if (alive) setFormats(names);
        }
      } catch (error) {
        if (alive) HandleOpenAlertDialog("error", errorText(error));
      }
    })();
    return () => {
      alive = false;
    };
    // Read once, when the page is created.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const chooseFormat = (name: string) => {
    setFormat(name);
    const digitText = digitOfName(name);
    const found = formatParameters(dataEntry, name);
    if (digitText === null || found.length === 0) {
      HandleOpenAlertDialog("error", `No 2D layout found for ${name}`);
      return;
    }
    setParameters(found);
  };

  const clearBatch = () => setRecord(null);

  const load = async (event?: FormEvent) => {
    event?.preventDefault();
    const wanted = batchNumber;
    if (wanted === "") return;
    await busy(async () => {
      const rows = isDatabaseOnline ? await getDataBatchSn({ value: wanted }) : (await readLogFile()).filter((row) => row["Batch Number"] === wanted);
      if (rows.length === 0) {
        clearBatch();
        return;
      }
      const row = rows[0];
      const list = batchSerials(row);
      if (list !== null) setSerials(list);
      const matrixName = matrixNameOfPart(dataForMapping, row["Part Name"]);
      if (matrixName === null) {
        clearBatch();
        HandleOpenAlertDialog("warn", `No key for mapping file .btw for Part Number : ${text(row["Part Number"])}`);
        return;
      }
      const expected = expectedFormatName(matrixName);
      if (!formatsRef.current.includes(expected)) {
        clearBatch();
        HandleOpenAlertDialog("warn", `Not found file name : ${expected}.`);
        return;
      }
      chooseFormat(expected);
      setRecord(row);
      setDigit(matrixName.slice(matrixName.indexOf("-") + 1).split("-")[0]);
    });
  };

  const onCheckKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") setCheckResult(serialMatches(serials, event.currentTarget.value.trim()));
  };

  const print = async () => {
    if (!record) return;
    if (!executableReady || !folderReady) {
      HandleOpenAlertDialog("warn", "BarTender is not configured. Please contact engineer or technician to set it in Settings.");
      return;
    }
    if (folder === "" || format === "") {
      HandleOpenAlertDialog("warn", "No format (.btw) file select");
      return;
    }
    const formatPath = joinPath(folder, format);
    try {
      const platform = await getPlatformInfo();
      if (!platform.bartender_supported) {
        HandleOpenAlertDialog("warn", "BarTender label printing is only available on Windows.");
        return;
      }
      const mapping = await readFormatBartenderConfig({ filename: mappingFileName(format) });
      if (mapping === null) return;
      await runBartenderCsv({
        bartenderPath: executable,
        formatPath,
        csvOutputPath: `bartender_format_${digit}_digit.csv`,
        values: printValues(parameters, mapping as FormatMapping, record),
        quantity: text(record["2D Barcode Quantity"]),
      });
      setFormat("");
      setRecord(null);
      setParameters([]);
      setBatchNumber("");
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
    }
  };

  const ready = executableReady && confirmed && folderReady;
  const withSerial = record !== null && parameters.includes(RUNNING_NUMBER);
  return (
    <div className="flex h-full w-full flex-col gap-3 overflow-y-auto bg-gray-50 px-8 pb-6 pt-20" data-testid="print-page">
      <h2 className="text-[22px] font-bold text-gray-800">Print 2D Barcode</h2>
      {!ready && (
        <div className="flex items-center gap-2 rounded-lg bg-amber-100 px-3 py-2 text-sm text-amber-800" data-testid="print-not-ready">
          <WarningIcon size={18} />
          {confirmed ? "BarTender is not ready. Please contact engineer or technician to configure in Settings." : t("bartender.notConfirmed")}
        </div>
      )}
      <div className="grid grid-cols-2 gap-3">
        <StatusLine name="BarTender Executable" path={executable} found={executableReady} ready={executableReady && confirmed} testId="status-executable" />
        <StatusLine name="Template Directory" path={folder} found={folderReady} testId="status-folder" />
      </div>
      <form onSubmit={load} className="flex items-end gap-3" data-testid="print-form">
        <div className="w-64">
          <TextField label="Batch Number" value={batchNumber} HandleValueChange={setBatchNumber} />
        </div>
        {record && (
          <div className="w-32">
            <TextField label="Quantity" value={text(record["2D Barcode Quantity"])} readOnly />
          </div>
        )}
        <ActionButton type="submit" width="auto" text="Update Data" iconStart={<RefreshIcon size={16} />} />
        <div className="w-80">
          <Dropdown label="Select format file (.btw)" value={format} list_value={formats} HandleValueChange={chooseFormat} />
        </div>
      </form>
      {withSerial && (
        <div className="flex items-end gap-3" data-testid="serial-check">
          <div className="flex items-end gap-2">
            <div className="w-96">
              <TextField label="Serial Number Checking" value={checkText} textCenter HandleValueChange={setCheckText} HandleKeyChange={onCheckKey} />
            </div>
            {checkResult !== null && (
              <span className={`pb-2 ${checkResult ? "text-green-600" : "text-red-600"}`} data-testid={checkResult ? "serial-ok" : "serial-bad"}>
                {checkResult ? <CheckIcon size={24} /> : <ErrorIcon size={24} />}
              </span>
            )}
          </div>
          <div className="w-72">
            <TextField label="Serial Number (Start)" value={text(record["Input 2D Barcode (Start)"])} readOnly />
          </div>
          <div className="w-72">
            <TextField label="Serial Number (End)" value={text(record["Input 2D Barcode (End)"])} readOnly />
          </div>
        </div>
      )}
      <h3 className="text-[16px] font-bold text-gray-700">Start Serial Number</h3>
      {record && format !== "" && <SerialCells parameters={parameters} record={record} serialColumn="Start Serial no." testId="start-cells" />}
      <h3 className="text-[16px] font-bold text-gray-700">End Serial Number</h3>
      {record && format !== "" && <SerialCells parameters={parameters} record={record} serialColumn="End Serial no." testId="end-cells" />}
      <div className="mt-auto flex items-center justify-between pt-3">
        <ActionButton width="auto" text="Back" iconStart={<ChevronLeftIcon size={16} />} background="var(--color-gray-500)" onClick={() => HandlePageSelect("0390 : Prepare 2D")} />
        <div className="flex gap-3">
          <ActionButton width="auto" text=".btw Parameter Setting" iconStart={<GearIcon size={16} />} onClick={() => setMappingOpen(true)} />
          {record && <ActionButton width="auto" text="Initial Check Printer" iconStart={<PrinterIcon size={16} />} background="var(--color-green-600)" onClick={print} />}
        </div>
      </div>
      <FormatMappingDialog
        isOpen={isMappingOpen}
        formats={formats}
        matrices={dataEntry}
        HandleClose={() => setMappingOpen(false)}
        HandleOpenLoader={HandleOpenLoader}
        HandleOpenAlertDialog={HandleOpenAlertDialog}
      />
    </div>
  );
});
