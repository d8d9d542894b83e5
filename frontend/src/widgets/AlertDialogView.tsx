import { memo, useEffect, useRef } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { CheckIcon, CloseIcon, ErrorIcon, InfoIcon, WarningIcon } from "./icons";
import { messageContent, type AlertDialogProps, type AlertVariant } from "./AlertDialog";

const looks: Record<AlertVariant, { icon: typeof InfoIcon; badge: string; button: string; ring: string }> = {
  info: {
    icon: InfoIcon,
    badge: "bg-[oklch(93.2%_.032_255.585)] text-[oklch(48.8%_.243_264.376)] dark:bg-blue-900/40 dark:text-blue-200",
    button: "bg-[oklch(54.6%_.245_262.881)] hover:bg-[oklch(48.8%_.243_264.376)] focus-visible:ring-[oklch(70.7%_.165_254.624)]",
    ring: "ring-[oklch(88.2%_.059_254.128)] dark:ring-blue-900/40",
  },
  success: {
    icon: CheckIcon,
    badge: "bg-[oklch(95%_.052_163.051)] text-[oklch(50.8%_.118_165.612)] dark:bg-emerald-900/40 dark:text-emerald-200",
    button: "bg-[oklch(59.6%_.145_163.225)] hover:bg-[oklch(50.8%_.118_165.612)] focus-visible:ring-[oklch(76.5%_.177_163.223)]",
    ring: "ring-[oklch(90.5%_.093_164.15)] dark:ring-emerald-900/40",
  },
  warning: {
    icon: WarningIcon,
    badge: "bg-[oklch(96.2%_.059_95.617)] text-[oklch(55.5%_.163_48.998)] dark:bg-amber-900/40 dark:text-amber-200",
    button: "bg-[oklch(66.6%_.179_58.318)] hover:bg-[oklch(55.5%_.163_48.998)] focus-visible:ring-[oklch(82.8%_.189_84.429)]",
    ring: "ring-[oklch(92.4%_.12_95.746)] dark:ring-amber-900/40",
  },
  error: {
    icon: ErrorIcon,
    badge: "bg-[oklch(94.1%_.03_12.58)] text-[oklch(51.4%_.222_16.935)] dark:bg-rose-900/40 dark:text-rose-200",
    button: "bg-[oklch(58.6%_.253_17.585)] hover:bg-[oklch(51.4%_.222_16.935)] focus-visible:ring-[oklch(71.2%_.194_13.428)]",
    ring: "ring-[oklch(89.2%_.058_10.001)] dark:ring-rose-900/40",
  },
};

// The dialog itself, with its motion: in its own chunk, see AlertDialog.
export const AlertDialogView = memo(function AlertDialogView({
  open,
  onClose,
  title = "information",
  message,
  variant = "info",
  primaryText = "OK",
  onPrimary,
  secondaryText,
  onSecondary,
  disableBackdropClose = false,
  preserveExternalFocus = false,
  initialFocus = "primary",
}: AlertDialogProps) {
  const primaryRef = useRef<HTMLButtonElement>(null);
  const secondaryRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open || preserveExternalFocus) return;
    const timer = setTimeout(() => {
      const target = initialFocus === "secondary" ? secondaryRef.current ?? primaryRef.current : primaryRef.current;
      target?.focus();
    }, 0);
    return () => clearTimeout(timer);
  }, [open, preserveExternalFocus, initialFocus]);

  const look = looks[variant] ?? looks.info;
  const Icon = look.icon;
  return (
    <AnimatePresence>
      {open && (
        <div className="fixed inset-0 z-[3000] flex items-center justify-center" aria-live="assertive" aria-relevant="all">
          <motion.div
            className="absolute inset-0 bg-black/40 backdrop-blur-[2px]"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            onClick={() => !disableBackdropClose && onClose()}
            data-testid="alert-backdrop"
          />
          <motion.div
            role="dialog"
            aria-modal="true"
            aria-labelledby="alert-title"
            className={`relative mx-4 w-full max-w-[42rem] rounded-2xl bg-white shadow-2xl ring-1 dark:bg-[oklch(20.5%_0_0)] dark:text-gray-100 ${look.ring}`}
            initial={{ opacity: 0, y: 20, scale: 0.98 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={{ opacity: 0, y: 12, scale: 0.98 }}
            transition={{ type: "spring", stiffness: 380, damping: 28 }}
            onClick={(e) => e.stopPropagation()}
          >
            {primaryText !== "" && (
              <button
                type="button"
                aria-label="Close"
                onClick={onClose}
                className="absolute right-2 top-2 rounded-full bg-gray-400/60 p-2 text-white hover:bg-gray-500/70"
              >
                <CloseIcon size="1.25rem" />
              </button>
            )}
            <div className="flex items-center gap-3 px-5 pt-5">
              <span className={`flex h-9 w-9 shrink-0 items-center justify-center rounded-full ${look.badge}`}>
                <Icon size="1.25rem" />
              </span>
              <h2 id="alert-title" className="text-base font-semibold text-gray-900 dark:text-gray-100">
                {title}
              </h2>
            </div>
            <div className="px-5 py-4 text-sm text-[oklch(37.1%_0_0)] dark:text-gray-300">{messageContent(message)}</div>
            <div className="flex justify-end gap-2 px-5 pb-5">
              {secondaryText ? (
                <button
                  ref={secondaryRef}
                  type="button"
                  onClick={() => onSecondary?.()}
                  className="rounded-xl border border-gray-300 bg-white px-4 py-2 text-sm font-medium text-gray-700 hover:bg-gray-50 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-gray-300 dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
                >
                  {secondaryText}
                </button>
              ) : null}
              <button
                ref={primaryRef}
                type="button"
                onClick={() => (onPrimary ?? onClose)()}
                className={`cursor-pointer rounded-xl px-4 py-2 text-sm font-semibold text-white focus-visible:outline-none focus-visible:ring-2 ${look.button}`}
              >
                {primaryText}
              </button>
            </div>
          </motion.div>
        </div>
      )}
    </AnimatePresence>
  );
});
