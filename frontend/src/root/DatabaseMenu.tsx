import { memo, useEffect, useRef, useState } from "react";
import { useI18n } from "../i18n/useI18n";
import { deferredPart, useDeferredPart } from "../widgets/deferredPart";

export const databaseMenuPanePart = deferredPart(() => import("./DatabaseMenuPane").then((m) => m.DatabaseMenuPane));

export const DatabaseMenu = memo(function DatabaseMenu({ HandleOpenQueryDatabase }: { HandleOpenQueryDatabase: () => void }) {
  const { t } = useI18n();
  const [openMenu, setOpenMenu] = useState<"database" | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!boxRef.current?.contains(event.target as Node)) setOpenMenu(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpenMenu(null);
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, []);

  const open = openMenu === "database";
  const Pane = useDeferredPart(databaseMenuPanePart, open);
  return (
    // Presses inside must not reach the drag-region script nor page-wide handlers.
    <div ref={boxRef} className="relative" onMouseDown={(e) => e.stopPropagation()}>
      <button
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpenMenu(open ? null : "database")}
        className={`h-7 rounded-md px-2 text-[13px] ${open ? "bg-white/10 text-white" : "text-gray-200 hover:bg-white/5"}`}
      >
        {t("menu.database")}
      </button>
      {Pane && (
        <Pane
          open={open}
          HandleQuery={() => {
            setOpenMenu(null);
            HandleOpenQueryDatabase();
          }}
        />
      )}
    </div>
  );
});
