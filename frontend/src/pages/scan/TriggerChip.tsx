import { memo } from "react";
import { Tooltip } from "@mui/material";
import { useI18n } from "../../i18n/useI18n";

export const TriggerChip = memo(function TriggerChip(props: { triggerInput: string; triggers: number; scans: number }) {
  const { t } = useI18n();
  const agree = props.triggers === props.scans;
  return (
    <Tooltip title={`Trigger input: ${props.triggerInput}`}>
      <div
        data-testid="trigger-chip"
        data-agree={agree}
        className={`flex flex-col items-center justify-center rounded-full px-4 py-1 text-[12px] font-bold leading-tight text-white ${agree ? "bg-green-600" : "bg-amber-500"}`}
      >
        <span>PLC {props.triggerInput === "" ? "?" : props.triggerInput}</span>
        <span>{t("op0500.plcTriggersScans", { triggers: props.triggers, scans: props.scans })}</span>
      </div>
    </Tooltip>
  );
});
