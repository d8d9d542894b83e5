// Base34 serials and the 2D layouts of the labels, as the print page rebuilds a batch's serial
// list and picks its layout.
import type { BarcodeMatrix } from "../commands/station";

const ALPHABET = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";

export function parseBase34(text: string): number {
  let value = 0;
  for (const ch of text) {
    const position = ALPHABET.indexOf(ch);
    if (position < 0) throw new Error(`Invalid character: ${ch}`);
    value = value * 34 + position;
  }
  return value;
}

export function formatBase34(value: number, width: number): string {
  let symbols = "";
  for (let rest = value; rest > 0; rest = Math.floor(rest / 34)) symbols = ALPHABET[rest % 34] + symbols;
  return symbols.slice(-width).padStart(width, "0");
}

export function serialRange(start: string, count: number): string[] {
  const width = start.length;
  const base = parseBase34(start);
  const modulus = 34 ** width;
  const out: string[] = [];
  for (let k = 0; k < count; k++) out.push(formatBase34((base + k) % modulus, width));
  return out;
}

const text = (value: unknown) => (typeof value === "string" ? value : value == null ? "" : String(value));

export function batchSerials(record: Record<string, unknown>): string[] | null {
  const start = text(record["Start Serial no."]);
  if (start === "") return null;
  const count = Number(text(record["2D Barcode Quantity"]));
  return serialRange(start, Number.isFinite(count) ? count : 0);
}

export function splitMatrixList(list: string): string[] {
  return list
    .replace(/[{}]/g, "")
    .split(",")
    .map((piece) => piece.replace(/"/g, "").trim());
}

export function matrixForDigit(matrices: BarcodeMatrix[], digit: string): BarcodeMatrix | undefined {
  return matrices.find((matrix) => (matrix.matrix_name ?? "").includes(digit));
}
