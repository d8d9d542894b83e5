import { useEffect, useState } from "react";
import { app, update } from "../commands";
import type { UpdateInfo } from "../commands/update";

const CHECK_PERIOD_MS = 10000;

export function useUpdateCheck(): { version: string; updateInfo: UpdateInfo | null } {
  const [version, setVersion] = useState("");
  const [updateInfo, setUpdateInfo] = useState<UpdateInfo | null>(null);

  useEffect(() => {
    let alive = true;
    const pass = async (startupLog: boolean) => {
      try {
        const v = await app.getAppVersion();
        if (alive) setVersion(v);
      } catch {
        // The version stays as it was.
      }
      try {
        const info = await update.checkAppUpdate({ startupLog });
        if (alive) setUpdateInfo(info);
      } catch {
        if (alive) setUpdateInfo(null);
      }
    };
    void pass(true);
    const timer = setInterval(() => void pass(false), CHECK_PERIOD_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  return { version, updateInfo };
}
