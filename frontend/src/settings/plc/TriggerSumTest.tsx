import { memo, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useI18n } from "../../i18n/useI18n";
import { errorText, type HandleOpenAlertDialog } from "../../root/types";
import { appendPlcTriggerTestLog, openPlcTriggerSession, readPlcTriggerBit, startPlcTriggerTestLog, stopPlcConnection, type PlcConfig } from "../../commands/plc";
import { isKeyenceConfigured, restartKeyenceScannerListener, stopKeyenceScannerListener } from "../../commands/scanner";
import { listen } from "../../shell/event";
import { QR_SCANNED } from "../../shell/events";
import { cleanScanLine, isHeartbeat, isUsableScan } from "../../scanner/scanText";
import { plcFormForSend } from "./plcForm";

export const triggerPollMs = 50;

type Source = "reader" | "wedge";
const sourceText = (source: Source) => (source === "reader" ? "Keyence" : "Kognex_USB");

export interface TriggerSumTestProps {
  form: PlcConfig;
  currentForm: { current: PlcConfig };
  pcName: string;
  configured: boolean;
  monitorOn: boolean;
  // Tells the column whether a run is going on, and gives it the stop it calls on closing.
  onRunningChange: (running: boolean) => void;
  stopRef: { current: (() => void) | null };
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

export const TriggerSumTest = memo(function TriggerSumTest({ form, currentForm, pcName, configured, monitorOn, onRunningChange, stopRef, HandleOpenAlertDialog }: TriggerSumTestProps) {
  const { t } = useI18n();
  const [running, setRunningState] = useState(false);
  const [triggers, setTriggers] = useState(0);
  const [units, setUnits] = useState(0);
  const [scanText, setScanText] = useState("");
  const [source, setSource] = useState<Source>("wedge");
  const [recordLog, setRecordLog] = useState(false);
  const runningRef = useRef(false);
  const previous = useRef<"none" | boolean>("none");
  const pending = useRef(false);
  const logPath = useRef<string | null>(null);
  const sessionOpened = useRef(false);
  const counts = useRef({ triggers: 0, units: 0 });
  const sourceRef = useRef<Source>("wedge");
  sourceRef.current = source;
  const inputRef = useRef<HTMLInputElement>(null);

  const setRunning = (on: boolean) => {
    runningRef.current = on;
    setRunningState(on);
    onRunningChange(on);
  };
  const setCounts = (next: { triggers: number; units: number }) => {
    counts.current = next;
    setTriggers(next.triggers);
    setUnits(next.units);
  };

  const logRow = (event: string, scanValue: string) => {
    const path = logPath.current;
    if (path === null) return;
    const { triggers: tc, units: uc } = counts.current;
    void appendPlcTriggerTestLog({
      filePath: path,
      row: {
        event,
        trigger_count: tc,
        unit_count: uc,
        scan_value: scanValue,
        scan_source: sourceText(sourceRef.current),
        plc_input: currentForm.current.trigger_input,
        mismatch: tc === uc ? "No" : "Yes",
      },
    }).catch(() => {});
  };

  const reset = () => {
    setCounts({ triggers: 0, units: 0 });
    setScanText("");
    previous.current = false;
  };

  const stop = () => {
    if (!runningRef.current) return;
    setRunning(false);
    previous.current = "none";
    logPath.current = null;
    if (sessionOpened.current) {
      sessionOpened.current = false;
      void stopPlcConnection().catch(() => {});
    }
    if (sourceRef.current === "reader") void stopKeyenceScannerListener().catch(() => {});
  };
  stopRef.current = stop;

  const start = async () => {
    if (runningRef.current) {
      stop();
      return;
    }
    if (!configured) {
      HandleOpenAlertDialog("information", `PLC is not configured for this PC (${pcName === "" ? "Unknown" : pcName}). Please Save settings first.`);
      return;
    }
    const c = currentForm.current;
    if (!c.use_trigger_check) return HandleOpenAlertDialog("information", t("plc.testNeedTriggerEnable"));
    if (c.trigger_input.trim() === "") return HandleOpenAlertDialog("information", t("plc.testNeedTriggerInput"));
    if (monitorOn) return HandleOpenAlertDialog("information", "Stop I/O monitor before trigger test.");
    const c2 = plcFormForSend(c);
    if (source === "reader") {
      try {
        if (!(await isKeyenceConfigured())) return HandleOpenAlertDialog("information", t("plc.testNeedKeyence"));
        await restartKeyenceScannerListener();
      } catch (error) {
        return HandleOpenAlertDialog("error", errorText(error));
      }
    }
    reset();
    logPath.current = null;
    if (recordLog) {
      try {
        logPath.current = await startPlcTriggerTestLog({ pcName: pcName === "" ? "Unknown" : pcName, plcInput: c2.trigger_input, scanSource: sourceText(source) });
      } catch (error) {
        return HandleOpenAlertDialog("error", errorText(error));
      }
    }
    try {
      await openPlcTriggerSession({ config: c2 });
      sessionOpened.current = true;
    } catch (error) {
      logPath.current = null;
      return HandleOpenAlertDialog("error", errorText(error));
    }
    setRunning(true);
    setTimeout(() => inputRef.current?.focus(), 0);
  };

  // Polling follows the run and the form's trigger input; a new input restarts it as it is.
  const polling = running && form.trigger_input.trim() !== "";
  useEffect(() => {
    if (!running) return;
    if (!polling) {
      previous.current = "none";
      return;
    }
    let active = true;
    const poll = async () => {
      if (!active || pending.current) return;
      pending.current = true;
      try {
        const on = await readPlcTriggerBit();
        if (!active) return;
        const before = previous.current;
        previous.current = on;
        if (before === false && on === true) {
          counts.current = { ...counts.current, triggers: counts.current.triggers + 1 };
          setTriggers(counts.current.triggers);
          logRow("PLC Trigger", "");
        }
      } catch (error) {
        if (active) {
          stop();
          HandleOpenAlertDialog("error", errorText(error));
        }
      } finally {
        pending.current = false;
      }
    };
    void poll();
    const timer = setInterval(() => void poll(), triggerPollMs);
    return () => {
      active = false;
      clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [running, polling, form.trigger_input]);

  const takeUnit = (text: string): boolean => {
    const cleaned = cleanScanLine(text);
    if (!isUsableScan(cleaned)) return false;
    setScanText(cleaned);
    counts.current = { ...counts.current, units: counts.current.units + 1 };
    setUnits(counts.current.units);
    logRow("Unit Scan", cleaned);
    return true;
  };

  useEffect(() => {
    if (!running || source !== "reader") return;
    let unlisten: (() => void) | null = null;
    let alive = true;
    listen<string>(QR_SCANNED, (event) => {
      const line = cleanScanLine(String(event.payload ?? ""));
      if (isHeartbeat(line)) return;
      takeUnit(line);
    })
      .then((u) => (alive ? (unlisten = u) : u()))
      .catch(() => {});
    return () => {
      alive = false;
      unlisten?.();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [running, source]);

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    if (!runningRef.current) return;
    const text = event.currentTarget.value.trim();
    if (text === "") return;
    if (takeUnit(text)) setScanText("");
  };

  const equal = triggers === units;
  const trigger = form.trigger_input.trim();
  const sourceButton = (value: Source, label: string) => (
    <button
      type="button"
      disabled={running}
      onClick={() => setSource(value)}
      data-testid={`plc-test-source-${value}`}
      className={`flex-1 px-2 py-1 text-[12px] ${source === value ? "bg-teal-800 text-white" : "bg-white text-gray-700"} disabled:opacity-60`}
    >
      {label}
    </button>
  );
  return (
    <div className="mt-2 flex flex-col gap-2 rounded-lg border-2 border-dashed border-teal-500 p-2" data-testid="plc-trigger-test">
      <div className="font-bold text-gray-800">{t("plc.testTriggerTitle")}</div>
      <p className="text-[12px] text-gray-500">{t("plc.testTriggerHelp")}</p>
      <div className="text-[12px] text-gray-700">{t("plc.testScanSource")}</div>
      <div className="flex overflow-hidden rounded-lg border border-teal-800">
        {sourceButton("reader", t("plc.testScanKeyence"))}
        {sourceButton("wedge", t("plc.testScanKeyboard"))}
      </div>
      <div className="text-[11px] text-gray-500">{source === "reader" ? t("plc.testScanKeyenceHint") : t("plc.testScanKeyboardHint")}</div>
      <div
        data-testid="plc-test-result"
        data-equal={equal ? "yes" : "no"}
        className={`rounded-lg border px-2 py-1.5 text-center font-bold ${equal ? "border-emerald-400 bg-emerald-50 text-emerald-800" : "border-amber-400 bg-amber-50 text-amber-800"}`}
      >
        {t("plc.testResult", { triggers, units })}
        {trigger !== "" ? ` (${trigger})` : ""}
      </div>
      <label className="flex items-center gap-2 text-[12px]">
        <input type="checkbox" checked={recordLog} disabled={running} onChange={(e) => setRecordLog(e.target.checked)} data-testid="plc-test-record-log" />
        {t("plc.testRecordLog")}
      </label>
      <label className="flex flex-col gap-1 text-[12px] text-gray-700">
        {source === "reader" ? t("plc.testLastScan") : t("plc.testSn")}
        <input
          ref={inputRef}
          type="text"
          data-testid="plc-test-scan"
          value={scanText}
          readOnly={!running}
          placeholder={running ? t("keyence.testWedgePlaceholder") : "—"}
          onChange={(e) => setScanText(e.target.value)}
          onKeyDown={onKey}
          className="min-h-10 rounded-lg border border-gray-300 bg-white px-2 text-center text-lg outline-none focus:border-teal-600"
        />
      </label>
      <div className="flex gap-2">
        <button
          type="button"
          data-testid="plc-test-start"
          disabled={!configured || monitorOn}
          onClick={() => void start()}
          className={`flex-1 rounded-lg px-2 py-1.5 text-[13px] text-white disabled:opacity-50 ${running ? "bg-amber-500" : "bg-teal-800"}`}
        >
          {running ? t("plc.testStop") : t("plc.testStart")}
        </button>
        <button type="button" data-testid="plc-test-reset" disabled={monitorOn} onClick={reset} className="rounded-lg border border-gray-300 px-2 py-1.5 text-[13px] disabled:opacity-50">
          {t("plc.testReset")}
        </button>
      </div>
    </div>
  );
});
