// The Save of a new batch: the database first, then the day's record file flagged by what the
// database did, so that a batch the database refused still reaches it through the resynchronisation.
import { prepare } from "../../commands";
import { errorText } from "../../steps/operationRecord";
import { savedBatchKey } from "./prepareRules";

// A batch the database took while its record-file row could not be written.
export interface SavedInDb {
  batch: string;
  key: string;
}

export type SaveOutcome =
  | { kind: "saved" }
  | { kind: "keptForResync"; dbError: string }
  | { kind: "fileFailedAfterDb"; fileError: string; saved: SavedInDb }
  | { kind: "failed"; error: string };

export async function savePreparedBatch(
  payload: Record<string, string>,
  online: boolean,
  savedBefore: SavedInDb | null,
): Promise<SaveOutcome> {
  const batch = payload["Batch Number"] ?? "";
  const key = savedBatchKey(payload);
  const writeFile = async (flag: string): Promise<string | null> => {
    try {
      await prepare.insertFileFromOperation0390({ payload, flag });
      return null;
    } catch (error) {
      return errorText(error);
    }
  };

  if (!online) {
    const fileError = await writeFile("db-off");
    return fileError === null ? { kind: "saved" } : { kind: "failed", error: fileError };
  }

  let flag = "db-on";
  let dbError: string | null = null;
  const inDb = savedBefore !== null && savedBefore.batch === batch ? savedBefore : null;
  if (inDb) {
    // Values changed since the database took the batch reach it through the resynchronisation.
    if (inDb.key !== key) flag = "db-off";
  } else {
    try {
      await prepare.insertDbFromOperation0390({ payload });
    } catch (error) {
      dbError = errorText(error);
      flag = "db-off";
    }
  }

  const fileError = await writeFile(flag);
  if (fileError !== null) {
    if (dbError !== null) return { kind: "failed", error: `${dbError}\n${fileError}` };
    return { kind: "fileFailedAfterDb", fileError, saved: inDb ?? { batch, key } };
  }
  return dbError === null ? { kind: "saved" } : { kind: "keptForResync", dbError };
}
