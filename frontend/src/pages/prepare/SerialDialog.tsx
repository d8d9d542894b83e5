import { memo, useEffect, useRef, useState, type FormEvent } from "react";
import { Dialog } from "@mui/material";
import { useI18n } from "../../i18n/useI18n";
import { isBase34Serial } from "../../steps/serials";
import { ActionButton } from "../../widgets/ActionButton";
import { CloseIcon, RefreshIcon } from "../../widgets/icons";

export interface SerialRequest {
  partName: string;
  partNumber: string;
  factoryCode: string;
  partRevision: string;
  fipgName: string;
  fipgCode: string;
  newDigit: string;
}

export interface SerialDialogProps {
  request: SerialRequest | null;
  isDatabaseOnline: boolean;
  isShareOnline: boolean;
  isShareConfigured: boolean;
  busy: boolean;
  status: string;
  HandleUseSerial: (serial: string) => void;
  HandleReconnect: () => void;
  HandleCancel: () => void;
}

// Upper case, only Base34 symbols, at most four of them.
export function serialInputText(typed: string): string {
  return typed
    .toUpperCase()
    .replace(/[^0-9A-HJ-NP-Z]/g, "")
    .slice(0, 4);
}

const Chip = ({ text, on }: { text: string; on: boolean }) => (
  <span
    data-testid="serial-chip"
    className={`rounded-full px-3 py-1 text-xs font-bold ${on ? "bg-emerald-100 text-emerald-700" : "bg-gray-200 text-gray-600"}`}
  >
    {text}
  </span>
);

export const SerialDialog = memo(function SerialDialog({
  request,
  isDatabaseOnline,
  isShareOnline,
  isShareConfigured,
  busy,
  status,
  HandleUseSerial,
  HandleReconnect,
  HandleCancel,
}: SerialDialogProps) {
  const { t } = useI18n();
  const [serial, setSerial] = useState("");
  const [error, setError] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);
  const open = request !== null;

  useEffect(() => {
    if (!open) return;
    setSerial("");
    setError("");
  }, [open]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const value = serial.trim().toUpperCase();
    if (!isBase34Serial(value)) {
      setError(t("serial0390.invalidSerial"));
      return;
    }
    HandleUseSerial(value);
  };

  const close = () => {
    if (!busy) HandleCancel();
  };

  const share = !isShareConfigured
    ? t("serial0390.shareNotSet")
    : isShareOnline
      ? t("serial0390.shareOnline")
      : t("serial0390.shareOffline");

  return (
    <Dialog
      open={open}
      onClose={close}
      slotProps={{ paper: { sx: { borderRadius: "16px", width: "520px" } } }}
    >
      <form onSubmit={submit} className="flex flex-col gap-3 bg-white p-5 text-sm text-gray-800" data-testid="serial-dialog">
        <div className="flex items-center justify-between">
          <span className="text-base font-bold">{t("serial0390.title")}</span>
          <button type="button" aria-label="Close" disabled={busy} onClick={close} className="rounded-full p-1 hover:bg-gray-200">
            <CloseIcon size={18} />
          </button>
        </div>
        <div className="flex gap-2">
          <Chip text={isDatabaseOnline ? t("serial0390.dbOnline") : t("serial0390.dbOffline")} on={isDatabaseOnline} />
          <Chip text={share} on={isShareConfigured && isShareOnline} />
        </div>
        <p className="text-gray-600">{t("serial0390.help")}</p>
        <p className="whitespace-pre font-bold" data-testid="serial-part">
          {t("serial0390.partLine", { part: request?.partName ?? "", number: request?.partNumber ?? "" })}
        </p>
        <label className="flex flex-col gap-1">
          <span className="font-bold text-gray-700">{t("serial0390.inputLabel")}</span>
          <input
            ref={inputRef}
            autoFocus
            value={serial}
            disabled={busy}
            placeholder={t("serial0390.placeholder")}
            onChange={(e) => {
              setSerial(serialInputText(e.target.value));
              setError("");
            }}
            data-testid="serial-input"
            className="min-h-9 rounded-lg border border-gray-300 px-3 font-mono tracking-widest outline-none focus:border-blue-500"
          />
        </label>
        <p className="min-h-5 text-red-600" data-testid="serial-error">
          {error}
        </p>
        {status !== "" && (
          <p className="whitespace-pre-line text-amber-700" data-testid="serial-status">
            {status}
          </p>
        )}
        <div className="flex gap-2">
          <ActionButton
            text={t("serial0390.reconnect")}
            disabled={busy}
            background="var(--color-gray-600)"
            iconStart={<RefreshIcon size={16} className={busy ? "animate-spin" : ""} />}
            onClick={HandleReconnect}
          />
          <ActionButton type="submit" text={t("serial0390.useSerial")} disabled={busy} />
        </div>
        <ActionButton text={t("common.cancel")} disabled={busy} background="transparent" textColor="var(--color-gray-700)" border="var(--color-gray-300)" onClick={close} />
      </form>
    </Dialog>
  );
});
