// What every step page does around a batch's operation record: error texts, recorded times,
// exposure minutes and the name of the day's record file.
import { errorText } from "../root/types";

// One loaded row of a batch: column name to text (null where the database holds NULL).
export type OperationRow = Record<string, string | null | undefined>;

export const RECORD_NOT_ON_THIS_PC = "RECORD_NOT_ON_THIS_PC";

// The database's empty date-time; it reads back where an empty text was stored.
export const EMPTY_DATABASE_TIME = "1900-01-01 00:00:00";

// A failure raised by the page itself, carrying where on the page it arose.
export class PageFailure extends Error {
  readonly location: string;

  constructor(message: string, location: string) {
    super(message);
    this.name = "PageFailure";
    this.location = location;
  }
}

// The step pages take the one error text from here, beside the record texts built on it.
export { errorText };

export function recordNotOnPcText(failure: unknown, replacement: string): string {
  const text = errorText(failure);
  return text.includes(RECORD_NOT_ON_THIS_PC) ? replacement : text;
}

export function hasRecordedTime(value: unknown): boolean {
  const text = value === null || value === undefined ? "" : String(value).trim();
  return text !== "" && text !== EMPTY_DATABASE_TIME;
}

const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})(?:\.\d+)?$/;

// A local "YYYY-MM-DD HH:MM:SS" as a moment; null when the text is no such time.
export function parseLocalDateTime(text: string): Date | null {
  const m = DATE_TIME.exec(text.trim());
  if (!m) return null;
  const [year, month, day, hour, minute, second] = m.slice(1, 7).map(Number);
  const date = new Date(year, month - 1, day, hour, minute, second);
  const sameFields =
    date.getFullYear() === year &&
    date.getMonth() === month - 1 &&
    date.getDate() === day &&
    date.getHours() === hour &&
    date.getMinutes() === minute &&
    date.getSeconds() === second;
  return sameFields ? date : null;
}

export function exposureMinutes(ovenTime: string | null | undefined, now: Date): string {
  const text = ovenTime ?? "";
  if (text === "") return "";
  const oven = parseLocalDateTime(text);
  if (!oven) return "";
  const minutes = Math.floor((now.getTime() - oven.getTime()) / 60000);
  return String(minutes);
}

const pad2 = (n: number) => String(n).padStart(2, "0");

// The back end names its day files by the same local date.
export function todayRecordFileName(now: Date = new Date()): string {
  return `Record_${now.getFullYear()}_${pad2(now.getMonth() + 1)}_${pad2(now.getDate())}.csv`;
}

// "Record_2025_03_07.csv" gives "2025_03_07".
export function recordFileDatePart(fileName: string): string {
  return fileName.replace(/^Record_/, "").replace(/\.csv$/, "");
}

export function getDataFailureText(failure: unknown): string {
  const location = failure instanceof PageFailure ? failure.location : "Location unknown";
  return `${errorText(failure)} (${location})`;
}
