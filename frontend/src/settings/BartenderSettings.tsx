import { memo, useState, type FormEvent } from "react";
import { Tooltip } from "@mui/material";
import { useI18n } from "../i18n/useI18n";
import { useBusyTask } from "../root/busyTask";
import { errorText } from "../root/types";
import { getBartenderConfig, saveBartenderConfig } from "../commands/labels";
import { checkPathExists } from "../commands/station";
import { open as openDialog } from "../shell/dialog";
import { ActionButton } from "../widgets/ActionButton";
import { FieldLabel } from "../widgets/FieldLabel";
import { FileCheckIcon, FolderOpenIcon, FolderXIcon, PrinterIcon, WarningIcon } from "../widgets/icons";
import type { SettingsSectionProps } from "./columns";
import { SectionHeading } from "./SectionHeading";
import { useOnOpen } from "./useOnOpen";

const pathExists = async (path: string) => (path === "" ? false : checkPathExists({ path }));

function PathMark({ found, missingText }: { found: boolean; missingText: string }) {
  return found ? (
    <span className="text-green-600" data-testid="path-found">
      <FileCheckIcon size={22} />
    </span>
  ) : (
    <Tooltip title={missingText}>
      <span className="text-red-600" data-testid="path-missing">
        <FolderXIcon size={22} />
      </span>
    </Tooltip>
  );
}

interface PathPickerRowProps {
  label: string;
  value: string;
  found: boolean;
  testId: string;
  onBrowse: () => void;
}

function PathPickerRow({ label, value, found, testId, onBrowse }: PathPickerRowProps) {
  const { t } = useI18n();
  return (
    <div className="flex flex-col gap-1" data-testid={testId}>
      <FieldLabel label={label} />
      <div className="flex items-center gap-2">
        <input
          readOnly
          value={value}
          placeholder={t("bartender.pathPlaceholder")}
          title={value}
          className="min-h-9 min-w-0 flex-1 cursor-default rounded-lg border border-gray-300 bg-gray-100 px-3 text-sm text-gray-800 outline-none"
        />
        <ActionButton width="auto" text={t("bartender.browse")} iconStart={<FolderOpenIcon size={16} />} onClick={onBrowse} />
        <PathMark found={found} missingText={t("bartender.noPathFound")} />
      </div>
    </div>
  );
}

export const BartenderSettings = memo(function BartenderSettings({ isOpen, HandleOpenLoader, HandleOpenAlertDialog }: SettingsSectionProps) {
  const { t } = useI18n();
  const [executable, setExecutable] = useState("");
  const [folder, setFolder] = useState("");
  const [dataSource, setDataSource] = useState("");
  const [confirmed, setConfirmed] = useState(true);
  const [executableFound, setExecutableFound] = useState(false);
  const [folderFound, setFolderFound] = useState(false);
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  useOnOpen(isOpen, () =>
    busy(async () => {
      const info = await getBartenderConfig();
      setExecutable(info["BarTender Executable"]);
      setFolder(info["Folder Label Format"]);
      setDataSource(info["Data Source Path"]);
      setConfirmed(info["Confirmed On This PC"] || info["BarTender Executable"] === "");
      setExecutableFound(await pathExists(info["BarTender Executable"]));
      setFolderFound(await pathExists(info["Folder Label Format"]));
    }),
  );

  const browse = async (directory: boolean) => {
    try {
      const chosen = await openDialog(directory ? { directory: true, multiple: false } : { multiple: false, filters: [{ name: "Executable", extensions: ["exe"] }] });
      if (chosen === null) return;
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (path === undefined) return;
      const found = await pathExists(path);
      if (directory) {
        setFolder(path);
        setFolderFound(found);
      } else {
        setExecutable(path);
        setExecutableFound(found);
      }
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
    }
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    await busy(async () => {
      await saveBartenderConfig({ config: { "BarTender Executable": executable, "Folder Label Format": folder } });
      setConfirmed(true);
      HandleOpenAlertDialog("success", t("bartender.saved"));
    });
  };

  return (
    <form onSubmit={save} className="flex flex-col gap-3" data-testid="bartender-settings">
      <SectionHeading icon={<PrinterIcon size={18} />}>{t("bartender.title")}</SectionHeading>
      {!confirmed && (
        <div className="flex items-start gap-2 rounded-lg bg-amber-100 p-2 text-xs text-amber-800" data-testid="bartender-not-confirmed">
          <WarningIcon size={16} />
          <span>{t("bartender.notConfirmed")}</span>
        </div>
      )}
      <PathPickerRow label={t("bartender.executable")} value={executable} found={executableFound} testId="bartender-executable" onBrowse={() => browse(false)} />
      <PathPickerRow label={t("bartender.templateDirectory")} value={folder} found={folderFound} testId="bartender-folder" onBrowse={() => browse(true)} />
      <div className="flex flex-col gap-1">
        <FieldLabel label={t("bartender.dataSourcePath")} />
        <Tooltip title={dataSource}>
          <div className="min-h-9 truncate rounded-lg border border-gray-300 bg-gray-100 px-3 py-2 text-sm text-gray-800" data-testid="bartender-data-source">
            {dataSource === "" ? "Configuration" : `Configuration (${dataSource})`}
          </div>
        </Tooltip>
        <span className="text-xs text-gray-500">{t("bartender.dataSourceNote")}</span>
      </div>
      <ActionButton type="submit" text={t("bartender.save")} />
    </form>
  );
});
