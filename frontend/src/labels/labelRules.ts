// The print page's rules: joining a format folder and file name, the digit count a label format
// stands for, its parameters, the serial check and the values sent to the print route.
import type { BarcodeMatrix, MasterDataCell } from "../commands/station";
import type { FormatMapping } from "../commands/labels";
import { matrixForDigit, splitMatrixList, RUNNING_NUMBER } from "../steps/matrix";

export { RUNNING_NUMBER };

export function joinPath(...parts: string[]): string {
  const kept = parts.filter((part) => part !== "");
  if (kept.length === 0) return "";
  const windows = kept.some((part) => /^[A-Za-z]:/.test(part) || part.startsWith("\\\\") || part.includes("\\"));
  const separator = windows ? "\\" : "/";
  const unc = windows && kept[0].startsWith("\\\\");
  const joined = kept.map((part, index) => (index === 0 ? part.replace(/[/\\]+$/, "") : part.replace(/^[/\\]+|[/\\]+$/g, ""))).join(separator);
  const collapsed = windows ? joined.replace(/[/\\]+/g, "\\") : joined.replace(/\/+/g, "/");
  return unc && !collapsed.startsWith("\\\\") ? `\\${collapsed}` : collapsed;
}

// "A-23 Digits-Manual.btw" stands for 23: its first word, between the first and the next hyphen.
export function digitOfName(name: string): string | null {
  const word = name.split(" ")[0];
  const hyphen = word.indexOf("-");
  if (hyphen < 0) return null;
  const digit = word.slice(hyphen + 1).split("-")[0];
  return digit === "" ? null : digit;
}

export function formatParameters(matrices: BarcodeMatrix[], formatName: string): string[] {
  if (matrices.length === 0 || formatName === "") return [];
  const digit = digitOfName(formatName);
  if (digit === null) return [];
  const matrix = matrixForDigit(matrices, digit);
  return matrix ? splitMatrixList(matrix.matrix_columns ?? "") : [];
}

export const mappingFileName = (formatName: string) => formatName.replace(".btw", ".json");
export const mappingBaseName = (formatName: string) => formatName.replace(".btw", "");
export const expectedFormatName = (matrixName: string) => `${matrixName} Digits-Manual.btw`;

// The part's "Matrix Name" from master 3, found through its "Part Name".
export function matrixNameOfPart(cells: MasterDataCell[], partName: unknown): string | null {
  const part = cells.find((cell) => cell.master_id === "3" && cell.column_name === "Part Name" && cell.cell_value === partName);
  if (!part) return null;
  const matrix = cells.find((cell) => cell.master_id === "3" && cell.column_name === "Matrix Name" && cell.row_id === part.row_id);
  return matrix?.cell_value ? matrix.cell_value : null;
}

// Characters 24 to 27 of a scanned label are its serial.
export const serialMatches = (serials: string[], scanned: string) => serials.includes(scanned.slice(23, 27));

export function printValues(parameters: string[], mapping: FormatMapping, record: Record<string, unknown>): Record<string, string> {
  const values: Record<string, string> = {};
  for (const parameter of parameters) {
    const substring = mapping[parameter];
    if (typeof substring !== "string" || substring === "") continue;
    const column = parameter === RUNNING_NUMBER ? "Start Serial no." : parameter;
    if (!(column in record)) continue;
    values[substring] = record[column] as string;
  }
  return values;
}
