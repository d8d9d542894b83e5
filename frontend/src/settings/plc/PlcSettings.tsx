import { memo, useEffect, useRef, useState, type FormEvent } from "react";
import { useI18n } from "../../i18n/useI18n";
import { errorText } from "../../root/types";
import {
  getPlcConfig,
  listPlcSerialPorts,
  probePlcConnection,
  readPlcIo,
  savePlcConfig,
  setPlcAlertIo,
  stopPlcConnection,
  testPlcConnection,
  type PlcConfig,
  type PlcIoSnapshot,
  type SerialPortInfo,
} from "../../commands/plc";
import { emit } from "../../shell/event";
import { PLC_CONFIG_CHANGED } from "../../shell/events";
import { Dropdown } from "../../widgets/Dropdown";
import { TextField } from "../../widgets/TextField";
import { CableIcon, WarningIcon } from "../../widgets/icons";
import type { SettingsSectionProps } from "../columns";
import { SectionHeading } from "../SectionHeading";
import { SerialAccessSection } from "../SerialAccessSection";
import {
  baudRates,
  brandHint,
  brandIoPoints,
  brandNames,
  brands,
  correctedXinje,
  dataBitChoices,
  emptyIoSnapshot,
  ioMonitorIntervalMs,
  keyOfName,
  parityChoices,
  plcDefaults,
  plcFormForSend,
  pointChoiceText,
  pointFromChoice,
  portChoices,
  portFromChoice,
  portListed,
  protocolNames,
  protocolsFor,
  shownPortChoice,
  stopBitChoices,
  viewToPlcForm,
  withBrand,
  withProtocol,
} from "./plcForm";
import { TriggerSumTest } from "./TriggerSumTest";

const box = "flex flex-col gap-2 rounded-lg border border-gray-200 p-2";
const warnBox = "flex gap-2 rounded-lg border border-amber-300 bg-amber-50 p-2 text-[12px] text-amber-800";
const button = "rounded-lg px-2 py-1.5 text-[13px] text-white disabled:opacity-50";

export const PlcSettings = memo(function PlcSettings({ isOpen, HandleOpenLoader, HandleOpenAlertDialog }: SettingsSectionProps) {
  const { t } = useI18n();
  const [pcName, setPcName] = useState("");
  const [configured, setConfigured] = useState(false);
  const [form, setFormState] = useState<PlcConfig>(plcDefaults);
  const currentForm = useRef<PlcConfig>(plcDefaults);
  const [choices, setChoices] = useState<string[]>([]);
  const [listedPorts, setListedPorts] = useState<SerialPortInfo[]>([]);
  const [portsLoading, setPortsLoading] = useState(false);
  const [snapshot, setSnapshot] = useState<PlcIoSnapshot>(emptyIoSnapshot("fx2n_14mr"));
  const [testText, setTestText] = useState("");
  const [monitorOn, setMonitorOn] = useState(false);
  const monitorActive = useRef(false);
  const readInFlight = useRef(false);
  const [monitorError, setMonitorError] = useState("");
  const [pollCount, setPollCount] = useState(0);
  const [lastPoll, setLastPoll] = useState("");
  const [testRunning, setTestRunning] = useState(false);
  const stopTest = useRef<(() => void) | null>(null);

  const setForm = (next: PlcConfig) => {
    currentForm.current = next;
    setFormState(next);
  };
  const update = (change: Partial<PlcConfig>) => setForm({ ...currentForm.current, ...change });
  const notConfiguredText = () => `PLC is not configured for this PC (${pcName === "" ? "Unknown" : pcName}). Please Save settings first.`;
  const isConfiguredGuard = () => {
    if (configured) return true;
    HandleOpenAlertDialog("information", notConfiguredText());
    return false;
  };
  const stopMonitor = () => {
    monitorActive.current = false;
    setMonitorOn(false);
  };

  useEffect(() => {
    if (isOpen) {
      void load();
      return;
    }
    stopMonitor();
    stopTest.current?.();
    void stopPlcConnection().catch(() => {});
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen]);

  const load = async () => {
    HandleOpenLoader(true);
    try {
      const [view, ports] = await Promise.all([getPlcConfig(), listPlcSerialPorts()]);
      setPcName(view.pc_name);
      setConfigured(view.is_configured);
      const loaded = correctedXinje(viewToPlcForm(view));
      setForm(loaded);
      setListedPorts(ports);
      setChoices(portChoices(ports, loaded.port_name));
      setSnapshot(emptyIoSnapshot(loaded.brand));
      setTestText("");
      setMonitorError("");
      setLastPoll("");
      setPollCount(0);
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
    } finally {
      HandleOpenLoader(false);
    }
  };

  const refreshPorts = async () => {
    setPortsLoading(true);
    try {
      const ports = await listPlcSerialPorts();
      setListedPorts(ports);
      setChoices(portChoices(ports, currentForm.current.port_name));
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
    } finally {
      setTimeout(() => setPortsLoading(false), 400);
    }
  };

  const readOnce = async () => {
    if (readInFlight.current) return;
    readInFlight.current = true;
    try {
      const answer = await readPlcIo({ config: currentForm.current });
      setSnapshot(answer);
      setMonitorError("");
      setPollCount((n) => n + 1);
      setLastPoll(new Date().toLocaleTimeString());
    } catch (error) {
      const text = errorText(error);
      setMonitorError(text);
      if (monitorActive.current) {
        stopMonitor();
        HandleOpenAlertDialog("error", `Monitor stopped: ${text}`);
      } else {
        HandleOpenAlertDialog("error", text);
      }
    } finally {
      readInFlight.current = false;
    }
  };

  useEffect(() => {
    if (!monitorOn) return;
    void readOnce();
    const timer = setInterval(() => {
      if (monitorActive.current && !readInFlight.current) void readOnce();
    }, ioMonitorIntervalMs);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [monitorOn]);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (monitorActive.current) return HandleOpenAlertDialog("information", "Stop monitoring before saving.");
    const config = plcFormForSend(currentForm.current);
    HandleOpenLoader(true);
    try {
      await savePlcConfig({ config });
      setForm(config);
      setConfigured(true);
      await emit(PLC_CONFIG_CHANGED);
      HandleOpenAlertDialog("success", `PLC settings saved for ${pcName === "" ? "this PC" : pcName} (station ${config.station_number}).`);
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
    } finally {
      HandleOpenLoader(false);
    }
  };

  const testConnection = async () => {
    if (monitorActive.current) return HandleOpenAlertDialog("information", "Stop monitoring before test connection.");
    if (!isConfiguredGuard()) return;
    const config = plcFormForSend(currentForm.current);
    HandleOpenLoader(true);
    setTestText("");
    try {
      const result = await testPlcConnection({ config });
      setTestText(result.message);
      if (result.success) await probePlcConnection().catch(() => {});
      HandleOpenAlertDialog(result.success ? "success" : "error", result.message);
    } catch (error) {
      setTestText(errorText(error));
      HandleOpenAlertDialog("error", errorText(error));
    } finally {
      HandleOpenLoader(false);
    }
  };

  const readIoOnce = async () => {
    if (monitorActive.current) return HandleOpenAlertDialog("information", "Already monitoring. Watch the lamps below.");
    if (!isConfiguredGuard()) return;
    HandleOpenLoader(true);
    await readOnce();
    HandleOpenLoader(false);
  };

  const toggleMonitor = () => {
    if (monitorOn) return stopMonitor();
    if (testRunning) return HandleOpenAlertDialog("information", "Stop trigger test before I/O monitor.");
    if (!isConfiguredGuard()) return;
    if (currentForm.current.port_name.trim() === "") return HandleOpenAlertDialog("error", "COM port is required");
    setMonitorError("");
    setPollCount(0);
    monitorActive.current = true;
    setMonitorOn(true);
  };

  const force = async (on: boolean) => {
    const config = plcFormForSend(currentForm.current);
    if (!config.use_alert_io || config.alert_io.trim() === "") return HandleOpenAlertDialog("information", t("plc.testAlertNeedEnable"));
    try {
      await setPlcAlertIo({ on, config });
      HandleOpenAlertDialog("success", on ? `Forced ${config.alert_io} ON (motor/buzzer).` : `Forced ${config.alert_io} OFF.`);
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
    }
  };

  const points = brandIoPoints(form.brand);
  const xinje = form.brand === "xinje_mitsubishi";
  const pcShown = pcName === "" ? "—" : pcName;
  const portWarning = configured && form.port_name.trim() !== "" && !portListed(listedPorts, form.port_name);
  const lit = new Set(snapshot.inputs.concat(snapshot.outputs).filter((p) => p.on).map((p) => p.name));
  const lamp = (point: { name: string; on: boolean }) => (
    <span
      key={point.name}
      title={`${point.name}: ${point.on ? "ON" : "OFF"}`}
      data-testid={`plc-lamp-${point.name}`}
      data-on={point.on ? "yes" : "no"}
      className={`rounded px-1 py-0.5 text-[11px] ${point.on ? "bg-green-500 text-white" : "bg-gray-200 text-gray-600"}`}
    >
      {point.name}·{point.on ? "ON" : "OFF"}
    </span>
  );
  const busy = monitorOn || testRunning;

  return (
    <form onSubmit={save} className="flex flex-col gap-2" data-testid="plc-settings">
      <SectionHeading icon={<CableIcon size={18} />}>PLC FX2N (RS422)</SectionHeading>
      <p className="text-[12px] text-gray-500" data-testid="plc-hint">{brandHint(form)}</p>
      <TextField label="PC Name" value={pcName} readOnly />
      <SerialAccessSection isOpen={isOpen} HandleOpenLoader={HandleOpenLoader} HandleOpenAlertDialog={HandleOpenAlertDialog} />
      {!configured && pcName !== "" && (
        <div className={warnBox} data-testid="plc-not-configured">
          <WarningIcon size={16} className="shrink-0" />
          {"PLC is not configured for this PC (" + pcName + "). Set brand / COM / station below and click Save first."}
        </div>
      )}
      {configured && (
        <div className="text-[12px] text-green-700" data-testid="plc-configured">
          {"Configured for this PC (" + pcName + "): " + brandNames[form.brand] + ", station " + form.station_number + "."}
        </div>
      )}
      <Dropdown label="PLC Brand" value={brandNames[form.brand] ?? form.brand} list_value={brands.map((b) => brandNames[b])} HandleValueChange={(v) => {
        const next = withBrand(currentForm.current, keyOfName(brandNames, v));
        setForm(next);
        setSnapshot(emptyIoSnapshot(next.brand));
      }} />
      <Dropdown label="Protocol" value={protocolNames[form.protocol] ?? form.protocol} list_value={protocolsFor(form.brand).map((p) => protocolNames[p])} HandleValueChange={(v) => setForm(withProtocol(currentForm.current, keyOfName(protocolNames, v)))} />
      <Dropdown
        label="COM Port"
        value={shownPortChoice(choices, form.port_name)}
        list_value={choices}
        displayRefreshButton
        isLoadValue={portsLoading}
        HandleLoadValue={refreshPorts}
        HandleValueChange={(v) => update({ port_name: portFromChoice(v) })}
      />
      {portWarning && (
        <div className={warnBox} data-testid="plc-port-warning">
          <WarningIcon size={16} className="shrink-0" />
          {t("plc.portNotPresent", { port: form.port_name })}
        </div>
      )}
      <Dropdown label="Baud Rate" value={String(form.baud_rate)} list_value={baudRates} HandleValueChange={(v) => update({ baud_rate: Number(v) })} />
      <div className="grid grid-cols-3 gap-2">
        <Dropdown label="Data Bits" value={String(form.data_bits)} list_value={dataBitChoices} HandleValueChange={(v) => update({ data_bits: Number(v) })} />
        <Dropdown label="Parity" value={form.parity} list_value={parityChoices} HandleValueChange={(v) => update({ parity: v as PlcConfig["parity"] })} />
        <Dropdown label="Stop Bits" value={String(form.stop_bits)} list_value={stopBitChoices} HandleValueChange={(v) => update({ stop_bits: Number(v) })} />
      </div>
      <div className="grid grid-cols-2 gap-2">
        <label className="flex flex-col gap-1 text-[12px] font-semibold text-gray-700">
          Station No.
          <input type="number" min={0} max={xinje ? 247 : 15} aria-label="Station No." data-testid="plc-station" value={form.station_number} onChange={(e) => update({ station_number: Number(e.target.value) })} className="min-h-9 rounded-lg border border-gray-300 px-2 text-sm font-normal" />
        </label>
        <label className="flex flex-col gap-1 text-[12px] font-semibold text-gray-700">
          Timeout (ms)
          <input type="number" min={200} step={100} aria-label="Timeout (ms)" data-testid="plc-timeout" value={form.timeout_ms} onChange={(e) => update({ timeout_ms: Number(e.target.value) })} className="min-h-9 rounded-lg border border-gray-300 px-2 text-sm font-normal" />
        </label>
      </div>
      {form.protocol === "computer_link" && (
        <div className="flex flex-col gap-1 text-[12px]">
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={form.sum_check} onChange={(e) => update({ sum_check: e.target.checked })} />
            Sum check (D8120 b13)
          </label>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={form.use_crlf} onChange={(e) => update({ use_crlf: e.target.checked })} />
            Use CR/LF (Format 4)
          </label>
        </div>
      )}
      {testText !== "" && <div className="break-words text-[12px] text-gray-700" data-testid="plc-test-text">{testText}</div>}

      <div className={box} data-testid="plc-io-monitor">
        <div className="flex justify-between text-[12px] font-bold text-gray-700">
          <span>I/O Monitor {monitorOn ? "(LIVE)" : ""}</span>
          <span className="font-normal text-gray-500" data-testid="plc-poll">
            {monitorOn ? `poll #${pollCount}${lastPoll !== "" ? " · " + lastPoll : ""}` : `last: ${lastPoll !== "" ? lastPoll : "idle"}`}
          </span>
        </div>
        <div className="text-[11px] text-gray-500">Inputs ({xinje ? "X0–X7, X10–X17" : "X0–X7"})</div>
        <div className="flex flex-wrap gap-1">{snapshot.inputs.map(lamp)}</div>
        <div className="text-[11px] text-gray-500">Outputs ({xinje ? "Y0–Y7, Y10–Y17" : "Y0–Y5"})</div>
        <div className="flex flex-wrap gap-1">{snapshot.outputs.map(lamp)}</div>
        {monitorError !== "" && <div className="break-words text-[12px] text-red-600" data-testid="plc-monitor-error">{monitorError}</div>}
      </div>

      <div className={box}>
        <div className="text-[12px] font-bold text-gray-700">I/O Labels</div>
        <div className="text-[11px] text-gray-500">Name each point (e.g. X7 = Conveyor trigger). Saved per this PC.</div>
        {form.io_labels.map((entry, index) => (
          <div key={entry.name} className="flex items-center gap-2">
            <span className={`w-10 text-[12px] font-mono ${lit.has(entry.name) ? "rounded bg-green-200" : ""}`}>{entry.name}</span>
            <input
              type="text"
              placeholder="Label (optional)"
              aria-label={`Label ${entry.name}`}
              value={entry.label}
              onChange={(e) => {
                const labels = currentForm.current.io_labels.map((l, i) => (i === index ? { ...l, label: e.target.value } : l));
                update({ io_labels: labels });
              }}
              className="min-h-8 flex-1 rounded border border-gray-300 px-2 text-[12px]"
            />
          </div>
        ))}
      </div>

      <div className={box} data-testid="plc-trigger-box">
        <div className="text-[13px] font-bold text-gray-800">{t("plc.triggerSection")}</div>
        <div className="text-[11px] text-gray-500">{t("plc.triggerSavedPerPc", { pc: pcShown })}</div>
        {configured ? (
          <div className="text-[12px] text-gray-700">
            {form.use_trigger_check ? t("plc.triggerOn", { pc: pcName, input: form.trigger_input === "" ? "(not selected)" : form.trigger_input }) : t("plc.triggerOff", { pc: pcName })}
          </div>
        ) : (
          <div className={warnBox}>{t("plc.triggerNotSaved")}</div>
        )}
        <label className="flex items-start gap-2 text-[12px]">
          <input type="checkbox" data-testid="plc-enable-trigger" checked={form.use_trigger_check} onChange={(e) => update({ use_trigger_check: e.target.checked })} />
          {t("plc.enableTrigger")}
        </label>
        {form.use_trigger_check && (
          <Dropdown
            label={t("plc.triggerInput")}
            value={form.trigger_input === "" ? "" : pointChoiceText(form, form.trigger_input)}
            list_value={points.inputs.map((name) => pointChoiceText(form, name))}
            HandleValueChange={(v) => update({ trigger_input: pointFromChoice(v) })}
          />
        )}
        <TriggerSumTest
          form={form}
          currentForm={currentForm}
          pcName={pcName}
          configured={configured}
          monitorOn={monitorOn}
          onRunningChange={setTestRunning}
          stopRef={stopTest}
          HandleOpenAlertDialog={HandleOpenAlertDialog}
        />
      </div>

      <div className={box} data-testid="plc-alert-box">
        <div className="text-[13px] font-bold text-gray-800">{t("plc.alertSection")}</div>
        <div className="text-[11px] text-gray-500">{t("plc.alertHelp")}</div>
        {configured ? (
          <div className="text-[12px] text-gray-700">
            {form.use_alert_io ? t("plc.alertOn", { pc: pcName, io: form.alert_io === "" ? "(not selected)" : form.alert_io }) : t("plc.alertOff", { pc: pcName })}
          </div>
        ) : (
          <div className={warnBox}>{t("plc.triggerNotSaved")}</div>
        )}
        <label className="flex items-start gap-2 text-[12px]">
          <input type="checkbox" data-testid="plc-enable-alert" checked={form.use_alert_io} onChange={(e) => update({ use_alert_io: e.target.checked })} />
          {t("plc.enableAlertIo")}
        </label>
        {form.use_alert_io && (
          <>
            <Dropdown
              label={t("plc.alertIo")}
              value={form.alert_io === "" ? "" : pointChoiceText(form, form.alert_io)}
              list_value={[...points.inputs, ...points.outputs].map((name) => pointChoiceText(form, name))}
              HandleValueChange={(v) => update({ alert_io: pointFromChoice(v) })}
            />
            <div className="flex gap-2">
              <button type="button" data-testid="plc-force-on" disabled={busy} onClick={() => void force(true)} className={`${button} flex-1 bg-red-600`}>
                {t("plc.testAlertOn")}
              </button>
              <button type="button" data-testid="plc-force-off" disabled={busy} onClick={() => void force(false)} className={`${button} flex-1 bg-gray-600`}>
                {t("plc.testAlertOff")}
              </button>
            </div>
          </>
        )}
      </div>

      <div className="grid grid-cols-2 gap-2">
        <button type="submit" data-testid="plc-save" disabled={busy} className={`${button} bg-blue-600`}>
          {t("settings.saveForPc")}
        </button>
        <button type="button" data-testid="plc-monitor" disabled={!configured && !monitorOn} onClick={toggleMonitor} className={`${button} ${monitorOn ? "bg-amber-500" : "bg-teal-700"}`}>
          {monitorOn ? "Stop Monitor" : "Start Monitor"}
        </button>
        <button type="button" data-testid="plc-test-connection" disabled={monitorOn || !configured} onClick={() => void testConnection()} className={`${button} bg-indigo-600`}>
          Test Connection
        </button>
        <button type="button" data-testid="plc-read-once" disabled={monitorOn || !configured} onClick={() => void readIoOnce()} className={`${button} bg-slate-600`}>
          Read I/O Once
        </button>
      </div>
    </form>
  );
});
