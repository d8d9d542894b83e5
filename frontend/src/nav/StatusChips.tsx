import { memo, type ReactNode } from "react";
import { useI18n } from "../i18n/useI18n";
import { Tip } from "../widgets/Tip";
import type { ShareStatus } from "../commands/share";
import { CableIcon, FolderSyncIcon, LinkIcon, LinkOffIcon, ScanLineIcon } from "../widgets/icons";

function Chip({ color, icon, text, testId }: { color: string; icon: ReactNode; text: string; testId: string }) {
  return (
    <span data-testid={testId} className={`flex h-8 items-center gap-1.5 rounded-full px-3 text-[12px] font-semibold text-white ${color}`}>
      {icon}
      {text}
    </span>
  );
}

export function shareTooltip(status: ShareStatus | null): string | null {
  if (!status || !status.message) return null;
  return status.path ? `${status.message}\n${status.path}` : status.message;
}

interface StatusChipsProps {
  isDatabaseOnline: boolean;
  isShareOnline: boolean;
  shareStatus: ShareStatus | null;
  isKeyenceOnline: boolean;
  isPlcOnline: boolean;
}

export const StatusChips = memo(function StatusChips(props: StatusChipsProps) {
  const { t } = useI18n();
  const configured = props.shareStatus?.configured ?? false;
  const share = !configured
    ? { color: "bg-gray-500", text: t("nav.shareNotSet") }
    : props.isShareOnline
      ? { color: "bg-teal-600", text: t("nav.shareOnline") }
      : { color: "bg-red-600", text: t("nav.shareOffline") };
  const tip = shareTooltip(props.shareStatus);
  const shareChip = <Chip testId="chip-share" color={share.color} icon={<FolderSyncIcon size={18} />} text={share.text} />;
  return (
    <>
      {props.isDatabaseOnline ? (
        <Chip testId="chip-db" color="bg-emerald-600" icon={<LinkIcon size={20} />} text={t("nav.dbOnline")} />
      ) : (
        <Chip testId="chip-db" color="bg-red-600" icon={<LinkOffIcon size={20} />} text={t("nav.dbOffline")} />
      )}
      {tip ? (
        <Tip title={<span className="whitespace-pre-line">{tip}</span>}>{shareChip}</Tip>
      ) : (
        shareChip
      )}
      {props.isKeyenceOnline && <Chip testId="chip-keyence" color="bg-sky-500" icon={<ScanLineIcon size={20} />} text={t("nav.keyenceOnline")} />}
      {props.isPlcOnline && <Chip testId="chip-plc" color="bg-amber-500" icon={<CableIcon size={20} />} text={t("nav.plcOnline")} />}
    </>
  );
});
