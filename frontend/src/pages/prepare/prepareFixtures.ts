// Master data and layouts for the Prepare 2D page's tests, shaped as the commands answer them.
import type { MasterDataCell } from "../../commands/prepare";
import type { BarcodeMatrix } from "../../steps/matrix";

const cell = (master: number, column: string, value: string, row: number): MasterDataCell => ({
  master_id: String(master),
  column_name: column,
  cell_value: value,
  row_id: String(row),
});

const part = (row: number, name: string, number: string, matrix: string | null): MasterDataCell[] => [
  cell(3, "Part Name", name, row),
  cell(3, "Part Number", number, row),
  cell(3, "Factory code", `F${row}`, row),
  cell(3, "Part Number Revision", "A", row),
  cell(3, "FIPG Material Name", "FIPG-X", row),
  cell(3, "FIPG Material Code", "FX", row),
  ...(matrix === null ? [] : [cell(3, "Matrix Name", matrix, row)]),
];

export const masterCells: MasterDataCell[] = [
  ...part(1, "HOUSING 23", "PN-23", "A-23"),
  ...part(2, "COVER 27", "PN-27", "B-27"),
  ...part(3, "NO MATRIX", "PN-00", null),
  ...part(4, "NO DASH", "PN-01", "B27"),
  ...part(5, "UNKNOWN DIGIT", "PN-02", "Z-99"),
  cell(7, "FY", "FY25", 1),
  cell(7, "First Date", "2025-04-01", 1),
  cell(7, "Last Date", "2026-03-31", 1),
  cell(7, "FY", "FY26", 2),
  cell(7, "First Date", "2026-04-01", 2),
  cell(7, "Last Date", "2027-03-31", 2),
  cell(4, "Cover Material Name", "Steel cover", 1),
  cell(4, "Cover Material Code", "SC", 1),
  cell(4, "Cover Material Name", "Alloy cover", 2),
  cell(4, "Cover Material Code", "AC", 2),
];

export const matrices: BarcodeMatrix[] = [
  {
    matrix_name: "A-23",
    matrix_columns: '{"Part Number","Factory Code","Stamping Date Code"}',
    matrix_columns_input: '{"Batch Number","Stamping Date","Stamping Date Code","2D Barcode Quantity"}',
    matrix_columns_input_type: '{"input","calendar","display","input"}',
  },
  {
    matrix_name: "B-27",
    matrix_columns: '{"Part Number","Cover Material Code",:RUNNING_NUMBER:}',
    matrix_columns_input:
      '{"Batch Number","Cover Material Name","Cover Material Code","Stamping Date","Stamping Date Code","2D Barcode Quantity","Start Serial no.","End Serial no.","Mystery"}',
    matrix_columns_input_type: '{"input","dropdown","display","calendar","display","input","display","display","sparkle"}',
  },
];
