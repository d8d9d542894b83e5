import { memo, useState, type FormEvent } from "react";
import { useI18n } from "../i18n/useI18n";
import { plc, settings } from "../commands";
import type { ScannedWarnSound } from "../commands/settings";
import { emit } from "../shell/event";
import { SCANNED_WARN_CRITERIA_CHANGED, SCANNED_WARN_SOUND_CHANGED } from "../shell/events";
import { open as openFileDialog } from "../shell/dialog";
import { useBusyTask } from "../root/busyTask";
import { errorText } from "../root/types";
import { ActionButton } from "../widgets/ActionButton";
import { Dropdown } from "../widgets/Dropdown";
import { TextField } from "../widgets/TextField";
import { ChevronDownIcon, PlayIcon } from "../widgets/icons";
import type { SettingsSectionProps } from "./columns";
import { SectionHeading } from "./SectionHeading";
import { useOnOpen } from "./useOnOpen";
import {
  defaultWarnOrder,
  defaultWarnSound,
  normalizePlcAlert,
  playWarningSound,
  warnCriterionLabels,
  warnSoundLabels,
  warnSoundPresets,
} from "./warnSound";

const labelToPreset = Object.fromEntries(Object.entries(warnSoundLabels).map(([k, v]) => [v, k]));

export const ScanWarningSettings = memo(function ScanWarningSettings({ isOpen, HandleOpenLoader, HandleOpenAlertDialog }: SettingsSectionProps) {
  const { t } = useI18n();
  const [order, setOrder] = useState<string[]>([...defaultWarnOrder]);
  const [plcAlert, setPlcAlert] = useState(normalizePlcAlert(null));
  const [triggerMismatch, setTriggerMismatch] = useState(true);
  const [sound, setSound] = useState<ScannedWarnSound>({ ...defaultWarnSound });
  const [io, setIo] = useState("X4");
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  useOnOpen(isOpen, () =>
    busy(async () => {
      const [criteria, answeredSound, plcConfig] = await Promise.all([
        settings.getScannedWarnCriteria(),
        settings.getScannedWarnSound(),
        plc.getPlcConfig().catch(() => null),
      ]);
      setOrder(criteria.order);
      setPlcAlert(normalizePlcAlert(criteria.plc_alert));
      setTriggerMismatch(criteria.plc_alert_trigger_mismatch !== false);
      setSound({ preset: answeredSound.preset, custom_path: answeredSound.custom_path ?? "" });
      const label = (plcConfig?.alert_io ?? "").trim().toUpperCase();
      setIo(label === "" ? "X4" : label);
    }),
  );

  const move = (index: number, by: number) =>
    setOrder((current) => {
      const next = [...current];
      [next[index], next[index + by]] = [next[index + by], next[index]];
      return next;
    });

  const browse = async () => {
    try {
      const picked = await openFileDialog({ multiple: false, directory: false, filters: [{ name: "Audio", extensions: ["wav", "mp3", "ogg"] }] });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) setSound((s) => ({ ...s, custom_path: path }));
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
    }
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    await busy(async () => {
      await settings.saveScannedWarnCriteria({
        config: { order, plc_alert: plcAlert, plc_alert_trigger_mismatch: triggerMismatch },
      });
      await settings.saveScannedWarnSound({ config: sound });
      await emit(SCANNED_WARN_CRITERIA_CHANGED);
      await emit(SCANNED_WARN_SOUND_CHANGED);
      HandleOpenAlertDialog("success", "Scan warning settings saved successfully.");
    });
  };

  const toggle = (checked: boolean, onChange: (v: boolean) => void) => (
    <label className="mt-1 flex items-start gap-2 text-[12px] text-gray-600">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} className="mt-0.5" />
      <span>{t("scannedWarn.plcAlertToggle", { io })}</span>
    </label>
  );
  const arrow = "rounded border border-gray-300 p-0.5 text-gray-600 disabled:opacity-30";

  return (
    <form onSubmit={save} className="flex flex-col gap-2" data-testid="scan-warning-settings">
      <SectionHeading>Scan Warning Order</SectionHeading>
      <p className="text-[12px] text-gray-500">First matching warning stops further checks. Use arrows to change priority.</p>
      <p className="rounded-lg bg-amber-50 p-2 text-[12px] text-amber-800">{t("scannedWarn.plcAlertHelp", { io })}</p>
      {order.map((name, index) => {
        const label = warnCriterionLabels[name] ?? name;
        return (
          <div key={name} className="rounded-lg border border-gray-200 p-2">
            <div className="flex items-center gap-2">
              <span className="w-5 text-center font-bold text-gray-500">{index + 1}</span>
              <span className="flex-1 font-medium text-gray-800">{label}</span>
              <button type="button" aria-label={`Move ${label} up`} disabled={index === 0} onClick={() => move(index, -1)} className={arrow}>
                <ChevronDownIcon size={16} className="rotate-180" />
              </button>
              <button type="button" aria-label={`Move ${label} down`} disabled={index === order.length - 1} onClick={() => move(index, 1)} className={arrow}>
                <ChevronDownIcon size={16} />
              </button>
            </div>
            {toggle(plcAlert[name] === true, (v) => setPlcAlert((p) => ({ ...p, [name]: v })))}
          </div>
        );
      })}
      <div className="rounded-lg border border-gray-200 bg-gray-50 p-2">
        <div className="font-medium text-gray-800">{t("scannedWarn.triggerMismatchTitle")}</div>
        <p className="text-[12px] text-gray-500">{t("scannedWarn.triggerMismatchHelp")}</p>
        {toggle(triggerMismatch, setTriggerMismatch)}
      </div>
      <SectionHeading>Warning Sound</SectionHeading>
      <p className="text-[12px] text-gray-500">
        PC speaker sound always plays for Angle Failed and Duplicate QR Code (works without PLC). PLC motor/buzzer uses the checkboxes above when Settings → PLC alert I/O is enabled.
      </p>
      <Dropdown
        label="Sound"
        value={warnSoundLabels[sound.preset] ?? sound.preset}
        list_value={warnSoundPresets.map((p) => warnSoundLabels[p])}
        HandleValueChange={(label) => setSound((s) => ({ ...s, preset: labelToPreset[label] }))}
      />
      {sound.preset === "custom" && (
        <div className="flex items-end gap-2">
          <TextField label="Custom Sound File" readOnly value={sound.custom_path} placeholder="Select .wav, .mp3, or .ogg file..." />
          <ActionButton text="Browse" width="auto" onClick={() => void browse()} />
        </div>
      )}
      <ActionButton text="Test Sound" iconStart={<PlayIcon size={14} />} background="var(--color-gray-600)" onClick={() => void playWarningSound(sound)} />
      <ActionButton text="Save" type="submit" />
    </form>
  );
});
