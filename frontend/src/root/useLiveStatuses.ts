import { useEffect, useState } from "react";
import { invoke } from "../shell/core";
import { listen, type UnlistenFn } from "../shell/event";
import { errorText, type HandleOpenAlertDialog, type ShareStatus } from "./types";

export interface LiveStatuses {
  isDatabaseOnline: boolean;
  shareStatus: ShareStatus | null;
  isKeyenceOnline: boolean;
  isPlcOnline: boolean;
}

function requestCaches(): void {
  invoke("save_tb_mater_data_to_file").catch(() => {});
  invoke("save_tb_barcode_matrix_to_file").catch(() => {});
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
      command: string,
      store: (value: T) => void,
      onCommandFailure: (error: unknown) => void,
    ) => {
      try {
        const release = await listen<T>(event, (e) => alive && store(e.payload));
        if (alive) releases.push(release);
        else release();
      } catch (error) {
        if (alive) HandleOpenAlertDialog("error", prefix + errorText(error));
      }
      try {
        const answer = await invoke<T>(command);
        if (alive) store(answer);
      } catch (error) {
        if (alive) onCommandFailure(error);
      }
    };
    void sequence<boolean>("db-status-changed", "ERROR DB LISTENER: ", "check_db_status", (v) => setDatabase(v === true), (error) =>
      HandleOpenAlertDialog("error", "ERROR DB CHECK: " + errorText(error)),
    );
    void sequence<ShareStatus | null>("share-status-changed", "ERROR SHARE LISTENER: ", "check_share_status", (v) => setShare(v ?? null), () => setShare(null));
    void sequence<boolean>("keyence-status-changed", "ERROR KEYENCE LISTENER: ", "is_keyence_connected", (v) => setKeyence(v === true), () => setKeyence(false));
    void sequence<boolean>("plc-status-changed", "ERROR PLC LISTENER: ", "is_plc_connected", (v) => setPlc(v === true), () => setPlc(false));
    return () => {
      alive = false;
      releases.forEach((release) => release());
    };
  }, [HandleOpenAlertDialog]);

  return { isDatabaseOnline, shareStatus, isKeyenceOnline, isPlcOnline };
}
