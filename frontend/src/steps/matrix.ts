// The 2D-code layouts (barcode matrices): their column lists and the code they compose.

// A row of tb_barcode_matrix; the last three are brace lists such as {"Part Number",:RUNNING_NUMBER:}.
export interface BarcodeMatrix {
  matrix_name: string | null;
  matrix_columns: string | null;
  matrix_columns_input?: string | null;
  matrix_columns_input_type?: string | null;
  [column: string]: string | null | undefined;
}

export const RUNNING_NUMBER = ":RUNNING_NUMBER:";

export function splitMatrixList(text: string | null | undefined): string[] {
  return (text ?? "")
    .replace(/[{}]/g, "")
    .split(",")
    .map((piece) => piece.replace(/"/g, "").trim());
}

export function matrixForDigit(matrices: readonly BarcodeMatrix[], digit: string): BarcodeMatrix | undefined {
  return matrices.find((matrix) => (matrix.matrix_name ?? "").includes(digit));
}

// The digit of the oven, scan and MBB pages: the length of the batch's first code.
export function digitOfCode(code: string): string {
  return String([...code].length);
}

export function composeCode(
  values: Readonly<Record<string, string | null | undefined>>,
  names: string | readonly string[],
  serial: string,
): string {
  const list = typeof names === "string" ? splitMatrixList(names) : names;
  return list.map((name) => (name === RUNNING_NUMBER ? serial : (values[name] ?? ""))).join("");
}
