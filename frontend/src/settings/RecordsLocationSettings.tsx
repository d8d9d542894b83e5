import { memo, useCallback, useState, type FormEvent } from "react";
import { useI18n } from "../i18n/useI18n";
import { records } from "../commands";
import type { RecordsPathInfo } from "../commands/records";
import { open as openDialog } from "../shell/dialog";
import { useBusyTask } from "../root/busyTask";
import { errorText } from "../root/types";
import { ActionButton } from "../widgets/ActionButton";
import { TextField } from "../widgets/TextField";
import { FolderSyncIcon } from "../widgets/icons";
import type { SettingsSectionProps } from "./columns";
import { LinuxShareSection } from "./LinuxShareSection";
import { SectionHeading } from "./SectionHeading";
import { useOnOpen } from "./useOnOpen";

const modes = [
  { mode: "auto", label: "records.modeAuto", hint: "records.modeAutoHint" },
  { mode: "beside_program", label: "records.modeBeside", hint: "records.modeBesideHint" },
  { mode: "shared_folder", label: "records.modeShared", hint: "records.modeSharedHint" },
];

const firstPath = (picked: string | string[] | null) => (Array.isArray(picked) ? picked[0] ?? null : picked);

export const RecordsLocationSettings = memo(function RecordsLocationSettings({ isOpen, HandleOpenLoader, HandleOpenAlertDialog }: SettingsSectionProps) {
  const { t } = useI18n();
  const [sharedPath, setSharedPath] = useState("");
  const [mode, setMode] = useState("auto");
  const [info, setInfo] = useState<RecordsPathInfo | null>(null);
  const sharedInUse = mode !== "beside_program";
  const run = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  const load = () =>
    run(async () => {
      const answer = await records.getRecordsPathConfig();
      setInfo(answer);
      setSharedPath(answer.shared_path);
      setMode(answer.mode === "beside_program" || answer.mode === "shared_folder" ? answer.mode : "auto");
    });
  useOnOpen(isOpen, load);

  const browse = async () => {
    try {
      const picked = firstPath(await openDialog({ directory: true, multiple: false }));
      if (picked) setSharedPath(picked);
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
    }
  };

  const test = () => run(async () => HandleOpenAlertDialog("success", await records.testRecordsPath({ path: sharedPath })));

  const importFile = async () => {
    let source: string | null;
    try {
      source = firstPath(await openDialog({ multiple: false, directory: false, filters: [{ name: "CSV", extensions: ["csv"] }] }));
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
      return;
    }
    if (!source) return;
    await run(async () => HandleOpenAlertDialog("success", await records.importOperationRecordFile({ source })));
  };

  const save = (event: FormEvent) => {
    event.preventDefault();
    void run(async () => {
      const result = await records.saveRecordsPathConfig({ config: { shared_path: sharedPath, mode } });
      await load();
      if (result.copied > 0) {
        HandleOpenAlertDialog("success", t("records.saveCopied", { count: result.copied, folder: result.source }));
      } else if (sharedInUse && sharedPath.trim() !== "") {
        HandleOpenAlertDialog("success", t("records.saveNoNewFiles"));
      } else {
        HandleOpenAlertDialog("success", t("records.saveSuccess"));
      }
    });
  };

  const HandleMapped = useCallback((folder: string) => {
    setSharedPath(folder);
    setMode("shared_folder");
  }, []);

  return (
    <form onSubmit={save} className="flex flex-col gap-2" data-testid="records-settings">
      <SectionHeading icon={<FolderSyncIcon size={18} />}>{t("records.title")}</SectionHeading>
      <p className="text-[12px] text-gray-500">{t("records.help")}</p>
      {info && <p className="text-[12px] text-gray-700">{t("records.thisPc")}: {info.pc_name}</p>}
      {info?.running_from_share && <p className="rounded bg-amber-50 p-2 text-[12px] text-amber-800">{t("records.runningFromShare")}</p>}
      <div className="flex flex-col gap-1" role="radiogroup">
        {modes.map((m) => (
          <label key={m.mode} className="flex items-start gap-2">
            <input type="radio" name="records-mode" value={m.mode} checked={mode === m.mode} onChange={() => setMode(m.mode)} className="mt-1" />
            <span>
              <span className="block font-bold text-gray-800">{t(m.label)}</span>
              <span className="block text-[12px] text-gray-500">{t(m.hint)}</span>
            </span>
          </label>
        ))}
      </div>
      <div className={`flex flex-col gap-1 ${sharedInUse ? "" : "opacity-50"}`}>
        <span className="text-sm font-bold text-gray-700">{t("records.sharedPath")}</span>
        <div className="flex gap-1">
          <input
            aria-label={t("records.sharedPath")}
            value={sharedPath}
            disabled={!sharedInUse}
            placeholder={t("records.sharedPlaceholder")}
            onChange={(e) => setSharedPath(e.target.value)}
            className="min-h-9 min-w-0 flex-1 rounded-lg border border-gray-300 bg-white px-2 text-sm text-gray-800 outline-none focus:border-blue-500"
          />
          <ActionButton text={t("records.browse")} width="auto" disabled={!sharedInUse} onClick={() => void browse()} />
        </div>
      </div>
      <LinuxShareSection isOpen={isOpen} HandleOpenLoader={HandleOpenLoader} HandleOpenAlertDialog={HandleOpenAlertDialog} HandleMapped={HandleMapped} />
      {info && (
        <>
          <TextField label={t("records.programFolder")} value={info.exe_dir} readOnly />
          <TextField label={t("records.localFolder")} value={info.local_path} readOnly />
        </>
      )}
      {info && <p className="text-[11px] text-gray-500">{info.status}</p>}
      {sharedInUse && (
        <>
          <ActionButton text={t("settings.testConnection")} background="var(--color-teal-600)" onClick={() => void test()} />
          <ActionButton text={t("records.importUsb")} background="var(--color-gray-600)" onClick={() => void importFile()} />
        </>
      )}
      <ActionButton text={t("settings.saveForPc")} type="submit" />
    </form>
  );
});
