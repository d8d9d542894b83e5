import { useEffect, useState } from "react";
import { flushSync } from "react-dom";
import { db, plc, scanner, share, station } from "../commands";
import type { ShareStatus } from "../commands/share";
import { listen, type UnlistenFn } from "../shell/event";
import { DB_STATUS_CHANGED, KEYENCE_STATUS_CHANGED, PLC_STATUS_CHANGED, SHARE_STATUS_CHANGED } from "../shell/events";
import { errorText, type HandleOpenAlertDialog } from "./types";

export interface LiveStatuses {
  isDatabaseOnline: boolean;
  shareStatus: ShareStatus | null;
  isKeyenceOnline: boolean;
  isPlcOnline: boolean;
}

function requestCaches(): void {
  station.saveTbMaterDataToFile().catch(() => {});
  station.saveTbBarcodeMatrixToFile().catch(() => {});
}

// Each status: listener first, then one command answer; the last to arrive wins.
export function useLiveStatuses(HandleOpenAlertDialog: HandleOpenAlertDialog): LiveStatuses {
  const [isDatabaseOnline, setDb] = useState(false);
  const [shareStatus, setShare] = useState<ShareStatus | null>(null);
  const [isKeyenceOnline, setKeyence] = useState(false);
  const [isPlcOnline, setPlc] = useState(false);

  useEffect(() => {
    let alive = true;
    const releases: UnlistenFn[] = [];
    const setDatabase = (online: boolean) => {
      if (!alive) return;
      setDb(online);
      if (online) requestCaches();
    };
    const sequence = async <T,>(
      event: string,
      prefix: string,
      ask: () => Promise<T>,
      store: (value: T) => void,
      onCommandFailure: (error: unknown) => void,
    ) => {
      try {
        // The chips follow the event inside its own task, with no task or frame between.
        const release = await listen<T>(event, (e) => alive && flushSync(() => store(e.payload)));
        if (alive) releases.push(release);
        else release();
      } catch (error) {
        if (alive) HandleOpenAlertDialog("error", prefix + errorText(error));
      }
      try {
        const answer = await ask();
        if (alive) store(answer);
      } catch (error) {
        if (alive) onCommandFailure(error);
      }
    };
    void sequence<boolean>(DB_STATUS_CHANGED, "ERROR DB LISTENER: ", db.checkDbStatus, (v) => setDatabase(v === true), (error) =>
      HandleOpenAlertDialog("error", "ERROR DB CHECK: " + errorText(error)),
    );
    void sequence<ShareStatus | null>(SHARE_STATUS_CHANGED, "ERROR SHARE LISTENER: ", share.checkShareStatus, (v) => setShare(v ?? null), () => setShare(null));
    void sequence<boolean>(KEYENCE_STATUS_CHANGED, "ERROR KEYENCE LISTENER: ", scanner.isKeyenceConnected, (v) => setKeyence(v === true), () => setKeyence(false));
    void sequence<boolean>(PLC_STATUS_CHANGED, "ERROR PLC LISTENER: ", plc.isPlcConnected, (v) => setPlc(v === true), () => setPlc(false));
    return () => {
      alive = false;
      releases.forEach((release) => release());
    };
  }, [HandleOpenAlertDialog]);

  return { isDatabaseOnline, shareStatus, isKeyenceOnline, isPlcOnline };
}
