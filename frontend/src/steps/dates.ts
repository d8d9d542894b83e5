// Fiscal weeks and date codes of the Prepare 2D form, and the page's day texts.

export interface FiscalYearRow {
  FY: string | null;
  FIRST_DATE: string | null;
  LAST_DATE: string | null;
}

const DAY = /^(\d{4})-(\d{1,2})-(\d{1,2})/;
const MS_PER_DAY = 86400000;

// Days counted on the calendar alone, so neither the time zone nor a clock change moves them.
// A calendar text with a time part is read by its day.
function dayNumber(text: string | null | undefined): number | null {
  const m = DAY.exec((text ?? "").trim());
  if (!m) return null;
  const [year, month, day] = m.slice(1, 4).map(Number);
  const ms = Date.UTC(year, month - 1, day);
  const check = new Date(ms);
  if (check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null;
  return ms / MS_PER_DAY;
}

export function findFiscalYear(rows: readonly FiscalYearRow[], date: string): FiscalYearRow | undefined {
  const day = dayNumber(date);
  if (day === null) return undefined;
  return rows.find((row) => {
    const first = dayNumber(row.FIRST_DATE);
    const last = dayNumber(row.LAST_DATE);
    return first !== null && last !== null && first <= day && day <= last;
  });
}

export function fiscalWeek(date: string, row: FiscalYearRow): string {
  const day = dayNumber(date) ?? 0;
  const first = dayNumber(row.FIRST_DATE) ?? 0;
  return String(Math.floor((day - first) / 7) + 1).padStart(2, "0");
}

// Saturday 1, Sunday 2, ... Friday 7.
export function weekdayDigit(date: string): string {
  const day = dayNumber(date) ?? 0;
  const sunday0 = (((day + 4) % 7) + 7) % 7; // 1970-01-01 was a Thursday
  const digit = (sunday0 + 2) % 7;
  return String(digit === 0 ? 7 : digit);
}

export function dateCode(date: string, row: FiscalYearRow): string {
  return (row.FY ?? "").charAt(1) + fiscalWeek(date, row) + weekdayDigit(date);
}

const pad2 = (n: number) => String(n).padStart(2, "0");

export function localDateText(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

export function parseDateText(text: string): Date {
  if (text === "") return new Date();
  const [year, month, day] = text.split("-").map(Number);
  return new Date(year, month - 1, day);
}

export function dayStartTime(text: string): number {
  const date = parseDateText(text);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

export function todayText(now: Date = new Date()): string {
  return localDateText(now);
}

const MONTHS = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
];

export function displayDate(text: string): string {
  if (text === "") return "";
  const date = parseDateText(text);
  return `${pad2(date.getDate())} ${MONTHS[date.getMonth()]} ${date.getFullYear()}`;
}
