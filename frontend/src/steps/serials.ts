// Base34 serial numbers of a batch's labels and the serial range of a batch.
import { readNumber } from "./numbers";
import type { OperationRow } from "./operationRecord";

export const BASE34_ALPHABET = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";
const BASE = 34n;

function parseBase34Big(text: string): bigint {
  let value = 0n;
  for (const ch of text) {
    const position = BASE34_ALPHABET.indexOf(ch);
    if (position < 0) throw new Error(`Invalid character: ${ch}`);
    value = value * BASE + BigInt(position);
  }
  return value;
}

export function parseBase34(text: string): number {
  return Number(parseBase34Big(text));
}

export function formatBase34(value: number | bigint, width: number): string {
  let rest = typeof value === "bigint" ? value : BigInt(Math.trunc(value));
  let symbols = "";
  while (rest > 0n) {
    symbols = BASE34_ALPHABET[Number(rest % BASE)] + symbols;
    rest /= BASE;
  }
  return symbols.slice(Math.max(0, symbols.length - width)).padStart(width, "0");
}

// Wraps at the width's top ("ZZZZ" is followed by "0000"); a count that is no positive number
// gives no serials, a fractional one rounds up.
export function serialRange(start: string, count: number | string): string[] {
  const width = start.length;
  const base = parseBase34Big(start);
  const modulus = BASE ** BigInt(width);
  const n = typeof count === "number" ? count : readNumber(count);
  const serials: string[] = [];
  for (let k = 0; k < n; k++) serials.push(formatBase34((base + BigInt(k)) % modulus, width));
  return serials;
}

export function nextSerial(serial: string): string {
  return serialRange(serial, 2)[1];
}

export function batchSerials(record: OperationRow): string[] | null {
  const start = record["Start Serial no."] ?? "";
  if (start === "") return null;
  return serialRange(start, record["2D Barcode Quantity"] ?? "");
}

// The serial range of a new batch after the part's last serial; End is absent for an empty range.
export function batchRange(lastSerial: string, quantity: string): { start: string; end: string | null } {
  const start = nextSerial(lastSerial);
  const range = serialRange(start, quantity);
  return { start, end: range.length > 0 ? range[range.length - 1] : null };
}

export function isBase34Serial(text: string): boolean {
  const serial = text.trim().toUpperCase();
  return serial.length === 4 && [...serial].every((ch) => BASE34_ALPHABET.includes(ch));
}
