// Loading a batch for the oven and MBB pages: its rows, online from the database and offline from
// the recent record files, and the columns of its 2D layout.
import { station, steps } from "../../commands";
import type { BarcodeMatrixRow, BatchRow } from "../../commands/station";
import { digitOfCode, matrixForDigit, splitMatrixList } from "../../steps/matrix";
import { PageFailure } from "../../steps/operationRecord";

export const START_CODE_COLUMN = "Input 2D Barcode (Start)";

export async function loadBatchRows(batch: string, online: boolean): Promise<BatchRow[]> {
  if (online) return station.getDataBatchSn({ value: batch });
  const rows = await station.readLogFile();
  return rows.filter((row) => row["Batch Number"] === batch);
}

async function loadLayouts(online: boolean): Promise<BarcodeMatrixRow[]> {
  return online ? steps.getDataentryForm0390() : station.readTbBarcodeMatrix();
}

// The layout is the first whose name holds the length of the batch's first code.
export async function loadLayoutColumns(first: BatchRow, online: boolean): Promise<string[]> {
  const startCode = first[START_CODE_COLUMN];
  if (startCode === undefined || startCode === null) {
    throw new PageFailure(`The batch record has no "${START_CODE_COLUMN}"`, "Get Data: 2D layout of the batch");
  }
  const digit = digitOfCode(startCode);
  const layout = matrixForDigit(await loadLayouts(online), digit);
  if (!layout) throw new PageFailure(`No 2D layout for ${digit} digits`, "Get Data: 2D layout of the batch");
  return splitMatrixList(layout.matrix_columns);
}
