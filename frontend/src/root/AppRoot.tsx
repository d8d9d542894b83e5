import { useEffect, useState } from "react";
import { invoke } from "../shell/core";
import { DRAG_REGION_ATTRIBUTE } from "../shell/window";

// Placeholder of the page root: the title bar with the drag region and the running version.
export function AppRoot() {
  const [version, setVersion] = useState("");

  useEffect(() => {
    let alive = true;
    invoke<string>("get_app_version")
      .then((v) => alive && setVersion(v))
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, []);

  const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };
  return (
    <main className="flex h-screen w-screen flex-col overflow-hidden bg-gray-100 text-[14px]">
      <div
        {...dragRegion}
        className="flex h-10 w-full select-none items-center justify-between bg-blue-950 px-3 text-gray-200"
      >
        <div className="pointer-events-none flex items-center gap-2">
          <span className="font-semibold">BRYL Traceability</span>
          {version !== "" && <span className="text-[12px] font-normal text-gray-400">v{version}</span>}
        </div>
      </div>
    </main>
  );
}
