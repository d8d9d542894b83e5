import { memo, useEffect, useState, type KeyboardEvent } from "react";
import { useI18n } from "../i18n/useI18n";
import { share } from "../commands";
import type { LinuxShareStatus } from "../commands/share";
import { useBusyTask } from "../root/busyTask";
import { WarningIcon } from "../widgets/icons";
import type { SettingsSectionProps } from "./columns";
import { useOnOpen } from "./useOnOpen";

const inputClass = "min-h-9 w-full rounded-lg border border-gray-300 bg-white px-2 text-sm text-gray-800 outline-none focus:border-blue-500";

function Field({ label, ...input }: { label: string } & React.InputHTMLAttributes<HTMLInputElement>) {
  return (
    <label className="flex min-w-0 flex-col gap-1">
      <span className="truncate text-[12px] font-bold text-gray-700">{label}</span>
      <input {...input} className={`${inputClass} ${input.className ?? ""}`} />
    </label>
  );
}

export const LinuxShareSection = memo(function LinuxShareSection({
  isOpen,
  HandleOpenLoader,
  HandleOpenAlertDialog,
  HandleMapped,
}: SettingsSectionProps & { HandleMapped: (folder: string) => void }) {
  const { t } = useI18n();
  const [status, setStatus] = useState<LinuxShareStatus | null>(null);
  const [url, setUrl] = useState("");
  const [user, setUser] = useState("");
  const [password, setPassword] = useState("");
  const [domain, setDomain] = useState("");
  const [mountPoint, setMountPoint] = useState("");
  const [confirming, setConfirming] = useState(false);
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  const refresh = async () => {
    try {
      const answer = await share.getLinuxShareStatus();
      if (!answer || typeof answer !== "object") throw new Error("no status");
      setStatus(answer);
      setMountPoint((current) => (current === "" ? answer.mount_point || answer.default_mount_point : current));
      if (answer.unc !== "") setUrl((current) => (current === "" ? "smb:" + answer.unc : current));
    } catch {
      setStatus(null);
    }
  };

  useOnOpen(isOpen, refresh);
  useEffect(() => {
    if (!isOpen) {
      setPassword("");
      setConfirming(false);
    }
  }, [isOpen]);

  if (!status || !status.supported) return null;

  const map = async () => {
    if (url.trim() === "") return HandleOpenAlertDialog("warn", t("records.linuxShareNeedUrl"));
    if (user.trim() === "" && !url.includes("@")) return HandleOpenAlertDialog("warn", t("records.linuxShareNeedUser"));
    await busy(async () => {
      const result = await share.mapLinuxShare({
        request: { url: url.trim(), username: user.trim(), password, domain: domain.trim(), mount_point: mountPoint.trim() },
      });
      setPassword("");
      HandleMapped(result.app_path);
      const hint = t("records.linuxShareSaveHint", { path: result.app_path });
      HandleOpenAlertDialog(result.app_path_exists ? "success" : "warn", <span className="whitespace-pre-line">{`${result.message}\n${hint}`}</span>);
    });
    await refresh();
  };

  const unmap = async () => {
    setConfirming(false);
    await busy(async () => HandleOpenAlertDialog("success", await share.unmapLinuxShare()));
    await refresh();
  };

  // Enter here must not submit the Shared records form around the section.
  const swallowEnter = (e: KeyboardEvent) => e.key === "Enter" && e.preventDefault();
  const button = "rounded-lg px-3 py-1.5 text-[12px] font-bold text-white disabled:opacity-50";
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-gray-300 p-2" onKeyDown={swallowEnter} data-testid="linux-share">
      <div className="font-bold text-gray-800">{t("records.linuxShareTitle")}</div>
      <p className="text-[12px] text-gray-500">{t("records.linuxShareHelp")}</p>
      {status.unc !== "" && (
        <p className={`text-[12px] ${status.mounted ? "text-green-700" : "text-amber-700"}`}>
          {t("records.linuxShareCurrent", { unc: status.unc, mp: status.mount_point })} —{" "}
          {status.mounted ? t("records.linuxShareMounted") : t("records.linuxShareNotMounted")}
        </p>
      )}
      {!status.pkexec_available && (
        <p className="flex gap-1 rounded bg-amber-50 p-2 text-[12px] text-amber-800">
          <WarningIcon size={14} />
          {t("records.linuxShareNoPkexec")}
        </p>
      )}
      {!status.cifs_installed && <p className="text-[12px] text-gray-500">{t("records.linuxShareCifsMissing")}</p>}
      <Field label={t("records.linuxShareUrl")} value={url} onChange={(e) => setUrl(e.target.value)} placeholder="smb://192.168.1.10/BRYL" className="font-mono" />
      <div className="grid grid-cols-2 gap-2">
        <Field label={t("records.linuxShareUser")} value={user} onChange={(e) => setUser(e.target.value)} autoComplete="off" />
        <Field label={t("records.linuxSharePassword")} type="password" value={password} onChange={(e) => setPassword(e.target.value)} autoComplete="new-password" />
        <Field label={t("records.linuxShareDomain")} value={domain} onChange={(e) => setDomain(e.target.value)} autoComplete="off" />
        <Field label={t("records.linuxShareMountPoint")} value={mountPoint} onChange={(e) => setMountPoint(e.target.value)} placeholder={status.default_mount_point} className="font-mono" />
      </div>
      {confirming ? (
        <div className="flex flex-col gap-2 rounded bg-red-50 p-2 text-[12px] text-red-800">
          {t("records.linuxShareUnmapConfirm", { unc: status.unc, mp: status.mount_point })}
          <div className="flex gap-2">
            <button type="button" className={`${button} bg-red-600`} onClick={() => void unmap()}>{t("records.linuxShareUnmap")}</button>
            <button type="button" className={`${button} bg-gray-500`} onClick={() => setConfirming(false)}>{t("common.cancel")}</button>
          </div>
        </div>
      ) : (
        <div className="flex gap-2">
          <button type="button" disabled={!status.pkexec_available} className={`${button} bg-blue-600`} onClick={() => void map()}>{t("records.linuxShareMap")}</button>
          {status.unc !== "" && (
            <button type="button" disabled={!status.pkexec_available} className={`${button} bg-red-600`} onClick={() => setConfirming(true)}>{t("records.linuxShareUnmap")}</button>
          )}
        </div>
      )}
    </div>
  );
});
