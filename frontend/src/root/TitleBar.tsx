import { memo } from "react";
import { useI18n } from "../i18n/useI18n";
import { getCurrentWindow } from "../shell/window";
import { DRAG_REGION_ATTRIBUTE } from "../shell/window";
import { CloseIcon, DownloadIcon, MinusIcon, SquareIcon } from "../widgets/icons";
import { DatabaseMenu } from "./DatabaseMenu";
import { LOGO_DATA_URI } from "./logo";
import type { UpdateInfo } from "../commands/update";

interface TitleBarProps {
  isDatabaseOnline: boolean;
  version: string;
  updateInfo: UpdateInfo | null;
  isApplyingUpdate: boolean;
  HandleApplyUpdate: () => void;
  HandleOpenQueryDatabase: () => void;
  HandleOpenExit: () => void;
}

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };

export const TitleBar = memo(function TitleBar(props: TitleBarProps) {
  const { locale, setLocale, t } = useI18n();
  const { updateInfo } = props;
  const windowButton = "flex h-7 w-9 items-center justify-center rounded-md";
  const languageButton = (code: string, label: string) => (
    <button
      type="button"
      onClick={() => setLocale(code)}
      className={`h-7 rounded px-2 text-[12px] font-bold ${locale === code ? "bg-gray-100 text-blue-900" : "bg-transparent text-gray-200"}`}
    >
      {label}
    </button>
  );
  return (
    <div
      {...dragRegion}
      className="relative z-[9999] flex h-10 w-full shrink-0 cursor-default select-none items-center justify-between bg-[oklch(28.2%_.091_267.935)] pl-3 pr-2 text-gray-200"
    >
      <div className="flex items-center gap-2">
        <span className="pointer-events-none flex h-7 w-7 items-center justify-center rounded-md bg-white p-0.5">
          <img src={LOGO_DATA_URI} alt="" width={24} height={24} />
        </span>
        {props.isDatabaseOnline && <DatabaseMenu HandleOpenQueryDatabase={props.HandleOpenQueryDatabase} />}
        <span className="pointer-events-none flex items-baseline gap-2 font-semibold">
          <span>{t("app.title")}</span>
          {props.version !== "" && <span className="text-[12px] font-normal text-gray-400">v{props.version}</span>}
        </span>
      </div>
      <div className="flex items-center gap-1">
        {updateInfo && updateInfo.supported && updateInfo.update_available && (
          <button
            type="button"
            title={updateInfo.message}
            disabled={props.isApplyingUpdate}
            onClick={props.HandleApplyUpdate}
            className="flex h-7 items-center gap-1 rounded-md bg-amber-400 px-2 text-[12px] font-bold text-blue-900 hover:bg-amber-300 disabled:opacity-60"
          >
            <DownloadIcon size={14} />
            {t("app.updateTo", { version: updateInfo.latest_version })}
          </button>
        )}
        <div title={t("app.language")} className="flex rounded-md border border-gray-500">
          {languageButton("en", "EN")}
          {languageButton("th", "TH")}
        </div>
        <button type="button" aria-label="Minimize" className={`${windowButton} hover:bg-gray-700`} onClick={() => void getCurrentWindow().minimize().catch(() => {})}>
          <MinusIcon size={18} />
        </button>
        <button type="button" aria-label="Maximize" className={`${windowButton} hover:bg-gray-700`} onClick={() => void getCurrentWindow().toggleMaximize().catch(() => {})}>
          <SquareIcon size={16} />
        </button>
        <button type="button" id="close-btn" aria-label="Close window" className={`${windowButton} hover:bg-red-800`} onClick={props.HandleOpenExit}>
          <CloseIcon size={16} />
        </button>
      </div>
    </div>
  );
});
