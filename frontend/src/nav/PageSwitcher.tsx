import { Suspense, memo, useCallback, useRef, useState } from "react";
import { useI18n } from "../i18n/useI18n";
import type { ShareStatus } from "../commands/share";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../root/types";
import { AlertDialog } from "../widgets/AlertDialog";
import { setUnsavedChanges, unsavedChanges } from "../widgets/pageState";
import { HomeScreen } from "../pages/HomeScreen";
import { MbbPage, OvenPage, PreparePage, StationScanPage } from "../root/lazyParts";
import { NavBar } from "./NavBar";
import { backTarget, isPageId } from "./pageIds";

export interface PageSwitcherProps {
  isDatabaseOnline: boolean;
  isShareOnline: boolean;
  shareStatus: ShareStatus | null;
  isKeyenceOnline: boolean;
  isPlcOnline: boolean;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
  HandleOpenDbQuery: () => void;
}

export const PageSwitcher = memo(function PageSwitcher(props: PageSwitcherProps) {
  const { t } = useI18n();
  const [selectedPage, setSelectedPage] = useState("");
  const [isUnsavedOpen, setUnsavedOpen] = useState(false);
  const current = useRef(selectedPage);
  current.current = selectedPage;

  const HandlePageSelect = useCallback((value: unknown) => {
    if (isPageId(value)) {
      setSelectedPage(value);
      return;
    }
    const page = current.current;
    if (page === "") return;
    if (page === "0500 : 2D Scan" && unsavedChanges()) {
      setUnsavedOpen(true);
      return;
    }
    setSelectedPage(backTarget(page));
  }, []);

  const HandleLeave = useCallback(() => {
    setSelectedPage("");
    setUnsavedChanges(false);
    setUnsavedOpen(false);
  }, []);
  const HandleStay = useCallback(() => setUnsavedOpen(false), []);
  const stepProps = {
    isDatabaseOnline: props.isDatabaseOnline,
    HandleOpenLoader: props.HandleOpenLoader,
    HandleOpenAlertDialog: props.HandleOpenAlertDialog,
  };

  return (
    <div className="relative h-full w-full" data-page={selectedPage}>
      {selectedPage === "" && <HomeScreen HandlePageSelect={HandlePageSelect} />}
      <Suspense fallback={null}>
        {selectedPage === "0400 : Oven" && <OvenPage {...stepProps} />}
        {selectedPage === "0610 : MBB" && <MbbPage {...stepProps} />}
        {selectedPage.includes("0390 : Prepare 2D") && (
          <PreparePage
            isDatabaseOnline={props.isDatabaseOnline}
            isShareOnline={props.isShareOnline}
            shareStatus={props.shareStatus}
            selectedPage={selectedPage}
            HandlePageSelect={HandlePageSelect}
            HandleOpenLoader={props.HandleOpenLoader}
            HandleOpenAlertDialog={props.HandleOpenAlertDialog}
          />
        )}
        {selectedPage === "0500 : 2D Scan" && <StationScanPage {...stepProps} />}
      </Suspense>
      <NavBar
        title={selectedPage}
        isDatabaseOnline={props.isDatabaseOnline}
        isShareOnline={props.isShareOnline}
        shareStatus={props.shareStatus}
        isKeyenceOnline={props.isKeyenceOnline}
        isPlcOnline={props.isPlcOnline}
        HandlePageSelect={HandlePageSelect}
        HandleOpenLoader={props.HandleOpenLoader}
        HandleOpenAlertDialog={props.HandleOpenAlertDialog}
        HandleOpenDbQuery={props.HandleOpenDbQuery}
      />
      <AlertDialog
        open={isUnsavedOpen}
        onClose={HandleStay}
        variant="warning"
        title={t("nav.unsavedTitle")}
        message={t("nav.unsavedMessage")}
        primaryText={t("common.yes")}
        onPrimary={HandleLeave}
        secondaryText={t("common.no")}
        onSecondary={HandleStay}
        disableBackdropClose
      />
    </div>
  );
});
