import { Suspense, useCallback, useEffect, useRef, useState } from "react";
import { useI18n } from "../i18n/useI18n";
import { app, update } from "../commands";
import { getCurrentWindow } from "../shell/window";
import { AlertDialog } from "../widgets/AlertDialog";
import { AlertStack } from "./AlertStack";
import { PageSwitcher } from "../nav/PageSwitcher";
import { BusyOverlayOf } from "./BusyOverlay";
import { BusyState } from "./busyState";
import { DbQueryDialog, preloadFirstScreenParts } from "./lazyParts";
import { TitleBar } from "./TitleBar";
import { useAlerts } from "./useAlerts";
import { useLiveStatuses } from "./useLiveStatuses";
import { useUpdateCheck } from "./useUpdateCheck";
import { errorText } from "./types";
import { useOpenedOnce } from "../widgets/useOpenedOnce";

export function AppRoot() {
  const { t } = useI18n();
  const { alerts, HandleOpenAlertDialog, closeAlert } = useAlerts();
  const [busy] = useState(() => new BusyState());
  const HandleOpenLoader = busy.set;
  const statuses = useLiveStatuses(HandleOpenAlertDialog);
  const { version, updateInfo } = useUpdateCheck();
  const [isExitOpen, setExitOpen] = useState(false);
  const [isQueryOpen, setQueryOpen] = useState(false);
  const [isApplyingUpdate, setApplyingUpdate] = useState(false);
  const { isDatabaseOnline } = statuses;
  const queryBuilt = useOpenedOnce(isQueryOpen);

  useEffect(() => {
    const timer = setTimeout(() => void preloadFirstScreenParts().catch((error) => console.error("Loading the page's parts failed:", error)), 0);
    return () => clearTimeout(timer);
  }, []);

  // Only an open query is closed: setting it closed again would draw the whole root a second time
  // on every status change to offline.
  useEffect(() => {
    if (!isDatabaseOnline && isQueryOpen) setQueryOpen(false);
  }, [isDatabaseOnline, isQueryOpen]);

  useEffect(() => {
    let alive = true;
    let release: (() => void) | null = null;
    getCurrentWindow()
      .onCloseRequested((event) => {
        event.preventDefault();
        setExitOpen(true);
      })
      .then((unlisten) => {
        if (alive) release = unlisten;
        else unlisten();
      })
      .catch((error) => console.error("Error setting up close listener:", error));
    return () => {
      alive = false;
      release?.();
    };
  }, []);

  // The same function whatever the status: a status change then draws only what shows it.
  const online = useRef(isDatabaseOnline);
  online.current = isDatabaseOnline;
  const HandleOpenDbQuery = useCallback(() => {
    if (online.current) setQueryOpen(true);
  }, []);
  const HandleCloseQuery = useCallback(() => setQueryOpen(false), []);
  const HandleOpenExit = useCallback(() => setExitOpen(true), []);

  const HandleApplyUpdate = useCallback(async () => {
    if (isApplyingUpdate) return;
    setApplyingUpdate(true);
    busy.set(true);
    try {
      const answer = await update.applyAppUpdate();
      HandleOpenAlertDialog("information", answer?.message ?? "");
    } catch (error) {
      setApplyingUpdate(false);
      busy.set(false);
      HandleOpenAlertDialog("error", errorText(error));
    }
  }, [isApplyingUpdate, HandleOpenAlertDialog, busy]);

  const HandleExitYes = useCallback(() => {
    setExitOpen(false);
    app.killApp().catch((error) => console.error("Failed to kill app:", error));
  }, []);
  const HandleExitClose = useCallback(() => setExitOpen(false), []);

  return (
    <main className="flex h-screen w-screen flex-col overflow-hidden bg-[oklch(96.7%_.003_264.542)] text-[14px]">
      <TitleBar
        isDatabaseOnline={isDatabaseOnline}
        version={version}
        updateInfo={updateInfo}
        isApplyingUpdate={isApplyingUpdate}
        HandleApplyUpdate={HandleApplyUpdate}
        HandleOpenQueryDatabase={HandleOpenDbQuery}
        HandleOpenExit={HandleOpenExit}
      />
      <div className="flex min-h-0 flex-1 items-center justify-center overflow-auto">
        <PageSwitcher
          isDatabaseOnline={isDatabaseOnline}
          isShareOnline={statuses.shareStatus?.online ?? false}
          shareStatus={statuses.shareStatus}
          isKeyenceOnline={statuses.isKeyenceOnline}
          isPlcOnline={statuses.isPlcOnline}
          HandleOpenLoader={HandleOpenLoader}
          HandleOpenAlertDialog={HandleOpenAlertDialog}
          HandleOpenDbQuery={HandleOpenDbQuery}
        />
      </div>
      {queryBuilt && (
        <Suspense fallback={null}>
          <DbQueryDialog
            isOpen={isQueryOpen}
            isDatabaseOnline={isDatabaseOnline}
            HandleClose={HandleCloseQuery}
            HandleOpenLoader={HandleOpenLoader}
            HandleOpenAlertDialog={HandleOpenAlertDialog}
          />
        </Suspense>
      )}
      <AlertStack alerts={alerts} closeAlert={closeAlert} />
      <AlertDialog
        open={isExitOpen}
        onClose={HandleExitClose}
        variant="warning"
        title={t("app.exitTitle")}
        message={t("app.exitMessage")}
        primaryText={t("common.yes")}
        onPrimary={HandleExitYes}
        secondaryText={t("common.no")}
        onSecondary={HandleExitClose}
        disableBackdropClose
        // A scanner's Enter must not end the program, perhaps in the middle of a save.
        initialFocus="secondary"
      />
      <BusyOverlayOf state={busy} />
    </main>
  );
}
