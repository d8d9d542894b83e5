import { memo, useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { useI18n } from "../i18n/useI18n";
import { listen } from "../shell/event";
import { useBusyTask } from "../root/busyTask";
import { errorText } from "../root/types";
import { getKeyenceConfig, restartKeyenceScannerListener, saveKeyenceConfig, startKeyenceScannerListener, stopKeyenceScannerListener } from "../commands/scanner";
import { QR_SCANNED } from "../shell/events";
import { cleanScanLine, isHeartbeat } from "../scanner/scanText";
import { ActionButton } from "../widgets/ActionButton";
import { FieldLabel } from "../widgets/FieldLabel";
import { TextField } from "../widgets/TextField";
import { FilePenLineIcon, ScanLineIcon, WarningIcon } from "../widgets/icons";
import type { SettingsSectionProps } from "./columns";
import { KeyenceNetworkSection } from "./KeyenceNetworkSection";
import { SectionHeading } from "./SectionHeading";
import { useOnOpen } from "./useOnOpen";

export interface ScanReading {
  at: string;
  value: string;
}

export const HISTORY_LIMIT = 20;

export function addReading(history: ScanReading[], value: string, at = new Date().toLocaleTimeString()): ScanReading[] {
  return [{ at, value }, ...history].slice(0, HISTORY_LIMIT);
}

export const KeyenceSettings = memo(function KeyenceSettings({ isOpen, HandleOpenLoader, HandleOpenAlertDialog }: SettingsSectionProps) {
  const { t } = useI18n();
  const [pcName, setPcName] = useState("");
  const [configured, setConfigured] = useState(false);
  const [ip, setIp] = useState("");
  const [port, setPort] = useState(9004);
  const [testing, setTesting] = useState(false);
  const listening = useRef(false);
  const [lastRead, setLastRead] = useState("");
  const [status, setStatus] = useState("");
  const [history, setHistory] = useState<ScanReading[]>([]);
  const [wedge, setWedge] = useState("");
  const wedgeRef = useRef<HTMLInputElement>(null);
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  const setListening = (on: boolean) => {
    listening.current = on;
    setTesting(on);
  };
  const record = (reading: string) => {
    setLastRead(reading);
    setHistory((h) => addReading(h, reading));
  };

  useOnOpen(isOpen, () =>
    busy(async () => {
      const view = await getKeyenceConfig();
      setPcName(view.pc_name);
      setConfigured(view.is_configured);
      setIp(view.ip);
      setPort(view.port);
    }),
  );

  useEffect(() => {
    if (!isOpen && listening.current) {
      setListening(false);
      setStatus("");
      stopKeyenceScannerListener().catch(() => {});
    }
  }, [isOpen]);

  useEffect(() => {
    if (!testing) return;
    let stop: (() => void) | null = null;
    let alive = true;
    listen<string>(QR_SCANNED, (event) => {
      const reading = cleanScanLine(String(event.payload ?? ""));
      if (isHeartbeat(reading) || reading === "") return;
      setWedge(reading);
      record(reading);
      setStatus(t("keyence.testGotRead"));
    })
      .then((unlisten) => (alive ? (stop = unlisten) : unlisten()))
      .catch(() => {});
    return () => {
      alive = false;
      stop?.();
    };
    // The subscription follows the test state only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [testing]);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (listening.current) return;
    await busy(async () => {
      await saveKeyenceConfig({ ip, port });
      setConfigured(true);
      await restartKeyenceScannerListener();
      HandleOpenAlertDialog("success", t("keyence.saveSuccess", { pc: pcName }));
    });
  };

  const toggle = async () => {
    if (listening.current) {
      setListening(false);
      setStatus(t("keyence.testStopped"));
      try {
        await stopKeyenceScannerListener();
      } catch (error) {
        setStatus(errorText(error));
      }
      return;
    }
    const host = ip.trim();
    if (host === "" || !port || Number.isNaN(port)) {
      HandleOpenAlertDialog("warn", t("keyence.testNeedIp"));
      return;
    }
    try {
      await startKeyenceScannerListener(host, port);
      setListening(true);
      setStatus(t("keyence.testListening"));
      setTimeout(() => wedgeRef.current?.focus(), 0);
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
    }
  };

  const onWedgeChange = (value: string) => {
    setWedge(value);
    if (listening.current) setLastRead(cleanScanLine(value));
  };
  const onWedgeKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    const reading = cleanScanLine(event.currentTarget.value);
    if (reading === "") {
      setWedge("");
      setLastRead("");
      return;
    }
    record(reading);
    setWedge(reading);
    setStatus(t("keyence.testGotRead"));
  };
  const clear = () => {
    setLastRead("");
    setHistory([]);
    setWedge("");
    if (!listening.current) setStatus("");
  };

  const shown = wedge !== "" ? wedge : lastRead !== "" ? lastRead : t("keyence.testWaiting");
  return (
    <form onSubmit={save} className="flex flex-col gap-2" data-testid="keyence-settings">
      <SectionHeading icon={<ScanLineIcon size={18} />}>{t("settings.keyence")}</SectionHeading>
      <TextField label={t("keyence.pcName")} value={pcName} readOnly />
      {!configured && pcName !== "" && (
        <div className="flex gap-2 rounded-lg border border-amber-300 bg-amber-50 p-2 text-[12px] text-amber-800" data-testid="keyence-not-configured">
          <WarningIcon size={16} className="shrink-0" />
          {t("keyence.notConfigured", { pc: pcName })}
        </div>
      )}
      {configured && <div className="text-[12px] text-green-700">{t("keyence.configured", { pc: pcName })}</div>}
      <TextField label={t("keyence.ip")} value={ip} readOnly={testing} HandleValueChange={setIp} />
      <label className="flex flex-col gap-1">
        <FieldLabel label={t("keyence.port")} />
        <input
          type="number"
          aria-label={t("keyence.port")}
          value={Number.isNaN(port) ? "" : port}
          disabled={testing}
          onChange={(e) => setPort(Number(e.target.value))}
          className="min-h-9 w-24 rounded-lg border border-gray-300 bg-white px-3 text-center text-sm text-gray-800 outline-none focus:border-blue-500 disabled:bg-gray-100"
        />
      </label>
      <div className="flex flex-col gap-2 rounded-lg border-2 border-dashed border-sky-300 bg-sky-50 p-2" data-testid="keyence-read-test">
        <div className="font-bold text-gray-800">{t("keyence.testTitle")}</div>
        <p className="text-[12px] text-gray-500">{t("keyence.testHelp")}</p>
        <div
          data-testid="keyence-read-display"
          className={`min-h-9 break-all rounded-lg border px-2 py-1.5 font-mono text-sm ${lastRead !== "" ? "border-green-400 bg-green-100 text-green-900" : "border-gray-300 bg-white text-gray-400"}`}
        >
          {shown}
        </div>
        {status !== "" && <div className="text-[12px] text-gray-600" data-testid="keyence-read-status">{status}</div>}
        <input
          ref={wedgeRef}
          type="text"
          data-testid="keyence-wedge"
          value={wedge}
          placeholder={t("keyence.testWedgePlaceholder")}
          onChange={(e) => onWedgeChange(e.target.value)}
          onKeyDown={onWedgeKey}
          className="min-h-11 rounded-lg border border-gray-300 bg-white px-2 text-center text-lg text-gray-800 outline-none focus:border-blue-500"
        />
        <div className="max-h-[7rem] overflow-y-auto rounded-lg border border-gray-200 bg-white p-1 text-[12px]" data-testid="keyence-history">
          {history.length === 0 ? (
            <div className="text-gray-400">{t("keyence.testHistoryEmpty")}</div>
          ) : (
            history.map((entry, index) => (
              <div key={`${index}:${entry.at}`} className="flex gap-2">
                <span className="shrink-0 text-gray-400">{entry.at}</span>
                <span className="break-all font-mono text-gray-800">{entry.value}</span>
              </div>
            ))
          )}
        </div>
        <div className="flex gap-2">
          <ActionButton
            text={testing ? t("keyence.testStop") : t("keyence.testStart")}
            background={testing ? "var(--color-amber-500)" : "var(--color-blue-500)"}
            onClick={() => void toggle()}
          />
          <ActionButton text={t("keyence.testClear")} background="var(--color-gray-400)" width="auto" onClick={clear} />
        </div>
      </div>
      <KeyenceNetworkSection isOpen={isOpen} HandleOpenLoader={HandleOpenLoader} HandleOpenAlertDialog={HandleOpenAlertDialog} keyenceIp={ip} />
      <ActionButton text={t("settings.saveForPc")} type="submit" disabled={testing} iconStart={<FilePenLineIcon size={16} />} />
    </form>
  );
});
