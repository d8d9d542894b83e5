import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { FieldLabel } from "../../widgets/FieldLabel";
import { displayDate, localDateText, parseDateText, todayText } from "../../steps/dates";

export interface DatePickerProps {
  label: string;
  value?: string;
  hasError?: boolean;
  // The latest day that can be chosen, YYYY-MM-DD; none when absent.
  maxDate?: string;
  HandleValueChange: (value: string) => void;
}

const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const GAP = 8;
const UNMEASURED_HEIGHT = 320;

interface Month {
  year: number;
  month: number;
}

const monthOf = (text: string): Month => {
  const date = parseDateText(text);
  return { year: date.getFullYear(), month: date.getMonth() };
};
const monthIndex = (m: Month) => m.year * 12 + m.month;

export const DatePicker = memo(function DatePicker({ label, value, hasError = false, maxDate, HandleValueChange }: DatePickerProps) {
  const [open, setOpen] = useState(false);
  // The month of the value the field had when it appeared; the last month shown after that.
  const [shown, setShown] = useState<Month>(() => monthOf(value ?? ""));
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const fieldRef = useRef<HTMLButtonElement>(null);
  const calendarRef = useRef<HTMLDivElement>(null);

  const position = useCallback(() => {
    const field = fieldRef.current?.getBoundingClientRect();
    if (!field) return;
    const height = calendarRef.current?.offsetHeight || UNMEASURED_HEIGHT;
    const below = window.innerHeight - field.bottom;
    const top = below < height + GAP ? field.top - GAP - height : field.bottom + GAP;
    setPlace({ left: field.left, top });
  }, []);

  useLayoutEffect(() => {
    if (open) position();
  }, [open, position]);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (!fieldRef.current?.contains(target) && !calendarRef.current?.contains(target)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    window.addEventListener("scroll", position, true);
    window.addEventListener("resize", position);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("scroll", position, true);
      window.removeEventListener("resize", position);
    };
  }, [open, position]);

  const choose = (day: string) => {
    HandleValueChange(day);
    setOpen(false);
  };

  const firstWeekday = new Date(shown.year, shown.month, 1).getDay();
  const daysInMonth = new Date(shown.year, shown.month + 1, 0).getDate();
  const lastMonth = maxDate ? monthOf(maxDate) : null;
  const atLastMonth = lastMonth !== null && monthIndex(shown) >= monthIndex(lastMonth);
  const step = (delta: number) => setShown((m) => monthOf(localDateText(new Date(m.year, m.month + delta, 1))));
  const monthTitle = new Date(shown.year, shown.month, 1).toLocaleDateString("en-GB", { month: "long", year: "numeric" });

  return (
    <div className="flex w-full flex-col gap-1">
      <FieldLabel label={label} />
      <button
        ref={fieldRef}
        type="button"
        data-date-field={label}
        onClick={() => setOpen((o) => !o)}
        className={`min-h-9 w-full rounded-lg border bg-white px-3 text-left text-sm text-gray-800 ${hasError ? "border-red-500" : "border-gray-300"}`}
      >
        {displayDate(value ?? "")}
      </button>
      {open &&
        createPortal(
          <div
            ref={calendarRef}
            role="dialog"
            aria-label={label}
            data-month={`${shown.year}-${String(shown.month + 1).padStart(2, "0")}`}
            style={{ left: place?.left ?? 0, top: place?.top ?? 0, visibility: place ? "visible" : "hidden" }}
            className="fixed z-[1600] w-[280px] rounded-lg border border-gray-200 bg-white p-3 text-sm shadow-xl"
          >
            <div className="mb-2 flex items-center justify-between">
              <button type="button" aria-label="Previous month" onClick={() => step(-1)} className="rounded px-2 hover:bg-gray-100">
                ‹
              </button>
              <span className="font-bold">{monthTitle}</span>
              <button
                type="button"
                aria-label="Next month"
                disabled={atLastMonth}
                onClick={() => step(1)}
                className="rounded px-2 hover:bg-gray-100 disabled:opacity-30"
              >
                ›
              </button>
            </div>
            <div className="grid grid-cols-7 gap-1 text-center">
              {WEEKDAYS.map((d) => (
                <span key={d} className="text-xs font-bold text-gray-500">
                  {d}
                </span>
              ))}
              {Array.from({ length: firstWeekday }, (_, i) => (
                <span key={`blank-${i}`} />
              ))}
              {Array.from({ length: daysInMonth }, (_, i) => {
                const day = localDateText(new Date(shown.year, shown.month, i + 1));
                const disabled = maxDate !== undefined && day > maxDate;
                return (
                  <button
                    key={day}
                    type="button"
                    data-day={day}
                    disabled={disabled}
                    onClick={() => choose(day)}
                    className={`rounded py-1 hover:bg-blue-50 disabled:cursor-not-allowed disabled:opacity-30 ${day === value ? "bg-blue-500 text-white" : ""}`}
                  >
                    {i + 1}
                  </button>
                );
              })}
            </div>
            <div className="mt-2 flex justify-between">
              <button type="button" onClick={() => choose("")} className="rounded px-2 py-1 text-gray-600 hover:bg-gray-100">
                Clear
              </button>
              <button type="button" onClick={() => choose(todayText())} className="rounded px-2 py-1 text-blue-600 hover:bg-blue-50">
                Today
              </button>
            </div>
          </div>,
          document.body,
        )}
    </div>
  );
});
