import { memo, useCallback, useEffect, useRef, useState } from "react";
import { motion } from "framer-motion";
import { FieldLabel } from "./FieldLabel";
import { ChevronDownIcon, RefreshIcon } from "./icons";

export interface DropdownProps {
  label?: string;
  require?: boolean;
  value?: string;
  list_value: string[];
  hasError?: boolean;
  width?: string;
  displayRefreshButton?: boolean;
  isLoadValue?: boolean;
  HandleValueChange: (value: string) => void;
  HandleLoadValue?: () => Promise<unknown> | void;
}

export const Dropdown = memo(function Dropdown({
  label,
  require = false,
  value,
  list_value,
  hasError = false,
  width,
  displayRefreshButton = false,
  isLoadValue = false,
  HandleValueChange,
  HandleLoadValue,
}: DropdownProps) {
  const [open, setOpen] = useState(false);
  const rowRef = useRef<HTMLDivElement>(null);
  const pick = useCallback(
    (option: string) => {
      setOpen(false);
      HandleValueChange(option);
    },
    [HandleValueChange],
  );

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!rowRef.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
    };
  }, []);

  return (
    <div className="flex flex-col gap-1" style={{ width: width ?? "100%" }}>
      <FieldLabel label={label} require={require} />
      <div ref={rowRef} className="relative flex items-center gap-1">
        <button
          type="button"
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className={`flex min-h-9 min-w-0 flex-1 items-center justify-between gap-2 rounded-lg border bg-white px-3 text-left text-sm text-gray-800 ${hasError ? "border-red-500" : "border-gray-300"}`}
        >
          <span className="truncate whitespace-nowrap">{value}</span>
          <Chevron open={open} />
        </button>
        {displayRefreshButton && (
          <button
            type="button"
            aria-label="Refresh"
            onClick={() => void HandleLoadValue?.()}
            className="flex min-h-9 min-w-9 items-center justify-center rounded-full text-gray-600 hover:bg-gray-200"
          >
            <RefreshIcon size={18} className={isLoadValue ? "animate-spin [animation-duration:1s]" : ""} />
          </button>
        )}
        <Menu open={open} options={list_value} HandlePick={pick} />
      </div>
    </div>
  );
});

// The chevron and the menu keep their motion when only the value shown changes.
const Chevron = memo(function Chevron({ open }: { open: boolean }) {
  return (
    <motion.span animate={{ rotate: open ? 180 : 0 }} transition={{ duration: 0.2 }} className="shrink-0">
      <ChevronDownIcon size={16} />
    </motion.span>
  );
});

const Menu = memo(function Menu({ open, options, HandlePick }: { open: boolean; options: string[]; HandlePick: (option: string) => void }) {
  return (
    <motion.div
      role="menu"
      initial={false}
      animate={open ? { opacity: 1, scale: 1, y: 0 } : { opacity: 0, scale: 0.95, y: "-0.5rem" }}
      transition={{ duration: 0.2, ease: "easeOut" }}
      style={{ pointerEvents: open ? "auto" : "none" }}
      aria-hidden={!open}
      className="absolute left-0 top-[2.75rem] z-[1500] flex max-h-[7.5rem] w-full flex-col gap-1 overflow-y-auto rounded-lg border border-gray-200 bg-white p-1 shadow-lg"
    >
      {options.map((option, index) => (
        <button
          key={`${index}:${option}`}
          type="button"
          role="menuitem"
          tabIndex={open ? 0 : -1}
          onClick={() => HandlePick(option)}
          className="rounded px-2 py-1 text-left text-sm text-gray-800 hover:bg-blue-50"
        >
          {option}
        </button>
      ))}
    </motion.div>
  );
});
