import { memo } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { useI18n } from "../i18n/useI18n";

// The database menu's list, with its motion: in its own chunk, see DatabaseMenu.
export const DatabaseMenuPane = memo(function DatabaseMenuPane({ open, HandleQuery }: { open: boolean; HandleQuery: () => void }) {
  const { t } = useI18n();
  return (
    <AnimatePresence>
      {open && (
        <motion.div
          role="menu"
          initial={{ opacity: 0, y: -4 }}
          animate={{ opacity: 1, y: 0 }}
          exit={{ opacity: 0, y: -4 }}
          className="absolute left-0 top-[calc(100%+2px)] z-[10050] min-w-52 rounded-md border border-gray-600 bg-[oklch(28.2%_.091_267.935)] py-1 shadow-lg"
        >
          <button type="button" role="menuitem" onClick={HandleQuery} className="w-full px-3 py-1.5 text-left text-[13px] text-gray-100 hover:bg-blue-600">
            {t("menu.queryRecords")}
          </button>
        </motion.div>
      )}
    </AnimatePresence>
  );
});
