import { memo, useState, type FormEvent } from "react";
import { station } from "../commands";
import { emit } from "../shell/event";
import { SCAN_LIMIT_CHANGED } from "../shell/events";
import { useBusyTask } from "../root/busyTask";
import { ActionButton } from "../widgets/ActionButton";
import { TextField } from "../widgets/TextField";
import { RulerIcon, SaveIcon, WarningIcon } from "../widgets/icons";
import type { SettingsSectionProps } from "./columns";
import { SectionHeading } from "./SectionHeading";
import { useOnOpen } from "./useOnOpen";

export const LIMIT_FILE = "limit.json";

// A member of the stored "Angle" as the field shows it: missing or null is empty.
function limitText(angle: unknown, key: "Min" | "Max"): string {
  if (angle === null || typeof angle !== "object") return "";
  const value = (angle as Record<string, unknown>)[key];
  return value === undefined || value === null ? "" : String(value);
}

export const ScanLimitSettings = memo(function ScanLimitSettings({ isOpen, HandleOpenLoader, HandleOpenAlertDialog }: SettingsSectionProps) {
  const [pcName, setPcName] = useState("");
  const [configured, setConfigured] = useState(false);
  const [min, setMin] = useState("");
  const [max, setMax] = useState("");
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  useOnOpen(isOpen, () =>
    busy(async () => {
      const info = await station.getLimitSettings();
      setPcName(info.pc_name);
      setConfigured(info.is_configured);
      setMin(limitText(info.Angle, "Min"));
      setMax(limitText(info.Angle, "Max"));
    }),
  );

  const save = async (event: FormEvent) => {
    event.preventDefault();
    await busy(async () => {
      await station.saveJsonLimitFile({ filename: LIMIT_FILE, payload: { Angle: { Min: min, Max: max } } });
      setConfigured(true);
      await emit(SCAN_LIMIT_CHANGED);
      HandleOpenAlertDialog("success", `Scan limit settings saved for ${pcName || "this PC"}.`);
    });
  };

  return (
    <form onSubmit={save} className="flex flex-col gap-2" data-testid="scan-limit-settings">
      <SectionHeading icon={<RulerIcon size={18} />}>Scan Limit</SectionHeading>
      <p className="text-[12px] text-gray-500">Angle limits for QR code reader judgement on operation 0500. Saved per PC.</p>
      <TextField label="PC Name" readOnly value={pcName} />
      {!configured && pcName !== "" && (
        <div className="flex items-start gap-2 rounded-lg border border-amber-300 bg-amber-50 p-2 text-[12px] text-amber-800" data-testid="scan-limit-not-configured">
          <WarningIcon size={16} className="mt-0.5 shrink-0" />
          <span>{`Angle limit is not configured for this PC (${pcName}). Please set Min/Max below and Save.`}</span>
        </div>
      )}
      {configured && (
        <p className="text-[12px] text-green-700" data-testid="scan-limit-configured">{`Configured for this PC (${pcName}).`}</p>
      )}
      <h4 className="mt-1 text-[13px] font-bold text-gray-700">Angle</h4>
      <div className="flex gap-2">
        <TextField label="Min" width="5.5rem" value={min} HandleValueChange={setMin} />
        <TextField label="Max" width="5.5rem" value={max} HandleValueChange={setMax} />
      </div>
      <ActionButton text="Save for this PC" type="submit" iconStart={<SaveIcon size={16} />} />
    </form>
  );
});
