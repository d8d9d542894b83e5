import { memo, useState } from "react";
import { useI18n } from "../i18n/useI18n";
import { useBusyTask } from "../root/busyTask";
import { getSerialAccessStatus, grantSerialAccess, type SerialAccessStatus } from "../commands/scanner";
import { InfoIcon, WarningIcon } from "../widgets/icons";
import type { SettingsSectionProps } from "./columns";
import { useOnOpen } from "./useOnOpen";

// Placed in the PLC column, below its PC name.
export const SerialAccessSection = memo(function SerialAccessSection({ isOpen, HandleOpenLoader, HandleOpenAlertDialog }: SettingsSectionProps) {
  const { t } = useI18n();
  const [status, setStatus] = useState<SerialAccessStatus | null>(null);
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  const refresh = async () => {
    try {
      setStatus(await getSerialAccessStatus());
    } catch {
      setStatus(null);
    }
  };
  useOnOpen(isOpen, refresh);

  if (!status || !status.supported || status.active) return null;
  const names = { user: status.user, group: status.group };
  if (status.needs_relogin) {
    return (
      <div className="flex gap-2 rounded-lg bg-sky-50 p-2 text-[12px] text-sky-800" data-testid="serial-access">
        <InfoIcon size={16} className="shrink-0" />
        {t("plc.serialRelogin", names)}
      </div>
    );
  }
  const grant = async () => {
    await busy(async () => HandleOpenAlertDialog("success", await grantSerialAccess()));
    await refresh();
  };
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-amber-300 bg-amber-50 p-2 text-[12px] text-amber-800" data-testid="serial-access">
      <div className="flex gap-2">
        <WarningIcon size={16} className="shrink-0" />
        {t("plc.serialNoAccess", names)}
      </div>
      {!status.pkexec_available && <div>{t("plc.serialNoPkexec", names)}</div>}
      <button
        type="button"
        disabled={!status.pkexec_available}
        onClick={() => void grant()}
        className="flex items-center justify-center gap-1 rounded-lg bg-amber-500 px-3 py-1.5 font-bold text-white disabled:opacity-50"
      >
        <WarningIcon size={12} />
        {t("plc.serialGrant")}
      </button>
    </div>
  );
});
