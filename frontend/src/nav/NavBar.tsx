import { Suspense, memo, useCallback, useEffect, useLayoutEffect, useState } from "react";
import { useI18n } from "../i18n/useI18n";
import { Tip } from "../widgets/Tip";
import type { ShareStatus } from "../commands/share";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../root/types";
import { stopPlcConnection } from "../commands/plc";
import { SettingsDialog } from "../root/lazyParts";
import { useBartenderShown } from "../settings/useBartenderShown";
import { useOpenedOnce } from "../widgets/useOpenedOnce";
import { ChevronLeftIcon, DatabaseIcon, GearIcon } from "../widgets/icons";
import { pageNameKey } from "./pageIds";
import { StatusChips } from "./StatusChips";

export interface NavBarProps {
  title: string;
  isDatabaseOnline: boolean;
  isShareOnline: boolean;
  shareStatus: ShareStatus | null;
  isKeyenceOnline: boolean;
  isPlcOnline: boolean;
  HandlePageSelect: (value: unknown) => void;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
  HandleOpenDbQuery: () => void;
}

// The settings dialog is built when it is first opened, but what it did at start while closed still
// happens at start, in the same order: the platform question (whose answer its BarTender column
// waits on) and, once its contents were placed, letting go of the settings' PLC session.
function useClosedSettingsStart(): boolean {
  const showBartender = useBartenderShown();
  const [placed, setPlaced] = useState(false);
  useLayoutEffect(() => setPlaced(true), []);
  useEffect(() => {
    if (placed) void stopPlcConnection().catch(() => {});
  }, [placed]);
  return showBartender;
}

export const NavBar = memo(function NavBar(props: NavBarProps) {
  const { t } = useI18n();
  const [isSettingsOpen, setSettingsOpen] = useState(false);
  const HandleCloseSettings = useCallback(() => setSettingsOpen(false), []);
  const settingsBuilt = useOpenedOnce(isSettingsOpen);
  const showBartender = useClosedSettingsStart();
  const nameKey = props.title === "" ? null : pageNameKey(props.title);
  const round = "flex h-10 w-10 items-center justify-center rounded-full text-gray-200 hover:bg-white/10";
  return (
    <div className="absolute inset-x-0 top-[-8px] z-30 flex h-[72px] items-center justify-between bg-[oklch(28.2%_.091_267.935)] px-5">
      <div className="flex items-center gap-3">
        {props.title === "" ? (
          <button type="button" disabled aria-label="Back" className="h-8 w-8" />
        ) : (
          <button
            type="button"
            aria-label="Back"
            onClick={(e) => props.HandlePageSelect(e)}
            className="flex h-10 w-10 items-center justify-center rounded-full bg-white text-gray-700"
          >
            <ChevronLeftIcon size={24} />
          </button>
        )}
        <span className="text-[20px] font-bold text-gray-200">{t("nav.header")}</span>
      </div>
      {nameKey && <span className="text-[20px] font-bold text-gray-200" data-testid="page-name">{t(nameKey)}</span>}
      <div className="flex items-center gap-2">
        <StatusChips
          isDatabaseOnline={props.isDatabaseOnline}
          isShareOnline={props.isShareOnline}
          shareStatus={props.shareStatus}
          isKeyenceOnline={props.isKeyenceOnline}
          isPlcOnline={props.isPlcOnline}
        />
        {props.isDatabaseOnline && (
          <Tip title={t("dbQuery.title")}>
            <button type="button" aria-label={t("dbQuery.title")} className={round} onClick={props.HandleOpenDbQuery}>
              <DatabaseIcon size={24} />
            </button>
          </Tip>
        )}
        <button type="button" aria-label="Settings" className={round} onClick={() => setSettingsOpen(true)}>
          <GearIcon size={24} />
        </button>
      </div>
      {settingsBuilt && (
        <Suspense fallback={null}>
          <SettingsDialog
            isOpen={isSettingsOpen}
            HandleClose={HandleCloseSettings}
            HandleOpenLoader={props.HandleOpenLoader}
            HandleOpenAlertDialog={props.HandleOpenAlertDialog}
            showBartender={showBartender}
          />
        </Suspense>
      )}
    </div>
  );
});
