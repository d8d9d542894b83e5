import { memo, useEffect, useMemo, useRef, useSyncExternalStore, type FormEvent } from "react";
import { useI18n } from "../../i18n/useI18n";
import { plc } from "../../commands";
import type { PlcConfig } from "../../commands/plc";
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
  dataBitChoices,
  keyOfName,
  parityChoices,
  pointChoiceText,
  pointFromChoice,
  portFromChoice,
  protocolNames,
  protocolsFor,
  shownPortChoice,
  stopBitChoices,
} from "./plcForm";
import { PlcSettingsController } from "./plcSettingsController";
import { TriggerSumTest } from "./TriggerSumTest";

const box = "flex flex-col gap-2 rounded-lg border border-gray-200 p-2";
const warnBox = "flex gap-2 rounded-lg border border-amber-300 bg-amber-50 p-2 text-[12px] text-amber-800";
const button = "rounded-lg px-2 py-1.5 text-[13px] text-white disabled:opacity-50";

export const PlcSettings = memo(function PlcSettings({ isOpen, HandleOpenLoader, HandleOpenAlertDialog }: SettingsSectionProps) {
  const { t } = useI18n();
  const shell = useRef({ HandleOpenLoader, HandleOpenAlertDialog, t });
  shell.current = { HandleOpenLoader, HandleOpenAlertDialog, t };
  const c = useMemo(
    () =>
      new PlcSettingsController({
        commands: plc,
        configChanged: () => emit(PLC_CONFIG_CHANGED),
        alert: (kind, message) => shell.current.HandleOpenAlertDialog(kind, message),
        loader: (on) => shell.current.HandleOpenLoader(on),
        t: (key) => shell.current.t(key),
      }),
    [],
  );
  useSyncExternalStore(c.subscribe, c.getVersion);
  useEffect(() => () => c.dispose(), [c]);

  useEffect(() => {
    if (isOpen) void c.load();
    else c.close();
  }, [c, isOpen]);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    await c.save();
  };
  const { form, pcName, configured, snapshot, monitorOn } = c;
  const update = (change: Partial<PlcConfig>) => c.update(change);

  const points = brandIoPoints(form.brand);
  const xinje = form.brand === "xinje_mitsubishi";
  const pcShown = pcName === "" ? "—" : pcName;
  const portWarning = c.portMissing;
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
  const busy = c.portInUse;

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
      <Dropdown label="PLC Brand" value={brandNames[form.brand] ?? form.brand} list_value={brands.map((b) => brandNames[b])} HandleValueChange={(v) => c.chooseBrand(keyOfName(brandNames, v))} />
      <Dropdown label="Protocol" value={protocolNames[form.protocol] ?? form.protocol} list_value={protocolsFor(form.brand).map((p) => protocolNames[p])} HandleValueChange={(v) => c.chooseProtocol(keyOfName(protocolNames, v))} />
      <Dropdown
        label="COM Port"
        value={shownPortChoice(c.choices, form.port_name)}
        list_value={c.choices}
        displayRefreshButton
        isLoadValue={c.portsLoading}
        HandleLoadValue={() => c.refreshPorts()}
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
      {c.testText !== "" && <div className="break-words text-[12px] text-gray-700" data-testid="plc-test-text">{c.testText}</div>}

      <div className={box} data-testid="plc-io-monitor">
        <div className="flex justify-between text-[12px] font-bold text-gray-700">
          <span>I/O Monitor {monitorOn ? "(LIVE)" : ""}</span>
          <span className="font-normal text-gray-500" data-testid="plc-poll">
            {monitorOn ? `poll #${c.pollCount}${c.lastPoll !== "" ? " · " + c.lastPoll : ""}` : `last: ${c.lastPoll !== "" ? c.lastPoll : "idle"}`}
          </span>
        </div>
        <div className="text-[11px] text-gray-500">Inputs ({xinje ? "X0–X7, X10–X17" : "X0–X7"})</div>
        <div className="flex flex-wrap gap-1">{snapshot.inputs.map(lamp)}</div>
        <div className="text-[11px] text-gray-500">Outputs ({xinje ? "Y0–Y7, Y10–Y17" : "Y0–Y5"})</div>
        <div className="flex flex-wrap gap-1">{snapshot.outputs.map(lamp)}</div>
        {c.monitorError !== "" && <div className="break-words text-[12px] text-red-600" data-testid="plc-monitor-error">{c.monitorError}</div>}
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
              onChange={(e) => c.setIoLabel(index, e.target.value)}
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
          currentForm={c.latestForm}
          pcName={pcName}
          configured={configured}
          monitorOn={monitorOn}
          onRunningChange={c.setTestRunning}
          stopRef={c.stopTest}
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
              <button type="button" data-testid="plc-force-on" disabled={busy} onClick={() => void c.force(true)} className={`${button} flex-1 bg-red-600`}>
                {t("plc.testAlertOn")}
              </button>
              <button type="button" data-testid="plc-force-off" disabled={busy} onClick={() => void c.force(false)} className={`${button} flex-1 bg-gray-600`}>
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
        <button type="button" data-testid="plc-monitor" disabled={!configured && !monitorOn} onClick={() => c.toggleMonitor()} className={`${button} ${monitorOn ? "bg-amber-500" : "bg-teal-700"}`}>
          {monitorOn ? "Stop Monitor" : "Start Monitor"}
        </button>
        <button type="button" data-testid="plc-test-connection" disabled={monitorOn || !configured} onClick={() => void c.testConnection()} className={`${button} bg-indigo-600`}>
          Test Connection
        </button>
        <button type="button" data-testid="plc-read-once" disabled={monitorOn || !configured} onClick={() => void c.readIoOnce()} className={`${button} bg-slate-600`}>
          Read I/O Once
        </button>
      </div>
    </form>
  );
});
