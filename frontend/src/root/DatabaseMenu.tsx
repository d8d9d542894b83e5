import { memo, useEffect, useRef, useState } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { useI18n } from "../i18n/useI18n";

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
      <AnimatePresence>
        {open && (
          <motion.div
            role="menu"
            initial={{ opacity: 0, y: -4 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: -4 }}
            className="absolute left-0 top-[calc(100%+2px)] z-[10050] min-w-52 rounded-md border border-gray-600 bg-[oklch(28.2%_.091_267.935)] py-1 shadow-lg"
          >
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setOpenMenu(null);
                HandleOpenQueryDatabase();
              }}
              className="w-full px-3 py-1.5 text-left text-[13px] text-gray-100 hover:bg-blue-600"
            >
              {t("menu.queryRecords")}
            </button>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
});
