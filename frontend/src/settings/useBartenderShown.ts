import { useEffect, useState } from "react";
import { getPlatformInfo } from "../widgets/pageState";

// Whether the settings show the BarTender column: asked once at start, shown until the answer
// says the platform has no label printing, and shown when the question fails.
export function useBartenderShown(): boolean {
  const [shown, setShown] = useState(true);
  useEffect(() => {
    let alive = true;
    getPlatformInfo()
      .then((info) => alive && setShown(info.bartender_supported))
      .catch(() => alive && setShown(true));
    return () => {
      alive = false;
    };
  }, []);
  return shown;
}
