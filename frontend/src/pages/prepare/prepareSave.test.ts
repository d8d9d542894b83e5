import { afterEach, describe, expect, it } from "vitest";
import { installPageBridge } from "../../testing/page";
import { savePreparedBatch } from "./prepareSave";

afterEach(() => {
  delete window.__BRYL__;
});

const payload = { "Batch Number": "B1", "Part Name": "COVER 27", "Prepare 2D Date": "2025-06-10 08:00:00" };
const fail = (text: string) => () => {
  throw text;
};
const sent = (bridge: ReturnType<typeof installPageBridge>) =>
  bridge.calls
    .filter((c) => c.cmd.startsWith("insert_"))
    .map((c) => `${c.cmd}${(c.args as { flag?: string }).flag ? ` ${(c.args as { flag: string }).flag}` : ""}`);

describe("Prepare 2D save", () => {
  it("online: the database first, then the file flagged db-on", async () => {
    const bridge = installPageBridge({ insert_db_from_operation_0390: "success", insert_file_from_operation_0390: "success" });
    expect(await savePreparedBatch(payload, true, null)).toEqual({ kind: "saved" });
    expect(sent(bridge)).toEqual(["insert_db_from_operation_0390", "insert_file_from_operation_0390 db-on"]);
  });

  it("online, the database refuses: the file keeps the batch db-off for the resynchronisation", async () => {
    const bridge = installPageBridge({
      insert_db_from_operation_0390: fail("Database error: permission denied"),
      insert_file_from_operation_0390: "success",
    });
    expect(await savePreparedBatch(payload, true, null)).toEqual({ kind: "keptForResync", dbError: "Database error: permission denied" });
    expect(sent(bridge)).toEqual(["insert_db_from_operation_0390", "insert_file_from_operation_0390 db-off"]);
  });

  it("online, the file fails after the database took the batch: a second Save writes only the file", async () => {
    let fileFails = true;
    const bridge = installPageBridge({
      insert_db_from_operation_0390: "success",
      insert_file_from_operation_0390: () => {
        if (fileFails) throw "File Error: locked";
        return "success";
      },
    });
    const first = await savePreparedBatch(payload, true, null);
    expect(first).toMatchObject({ kind: "fileFailedAfterDb", fileError: "File Error: locked" });
    if (first.kind !== "fileFailedAfterDb") return;
    fileFails = false;
    const again = { ...payload, "Prepare 2D Date": "2025-06-10 08:01:00" };
    expect(await savePreparedBatch(again, true, first.saved)).toEqual({ kind: "saved" });
    const changed = { ...again, "Part Name": "other" };
    expect(await savePreparedBatch(changed, true, first.saved)).toEqual({ kind: "saved" });
    expect(sent(bridge)).toEqual([
      "insert_db_from_operation_0390",
      "insert_file_from_operation_0390 db-on",
      "insert_file_from_operation_0390 db-on",
      "insert_file_from_operation_0390 db-off",
    ]);
    // Another batch number is a new batch again.
    await savePreparedBatch({ ...payload, "Batch Number": "B2" }, true, first.saved);
    expect(bridge.count("insert_db_from_operation_0390")).toBe(2);
  });

  it("both fail: both texts; offline: the file alone, db-off", async () => {
    installPageBridge({ insert_db_from_operation_0390: fail("Database not connected"), insert_file_from_operation_0390: fail("IO error: full") });
    expect(await savePreparedBatch(payload, true, null)).toEqual({ kind: "failed", error: "Database not connected\nIO error: full" });
    const bridge = installPageBridge({ insert_file_from_operation_0390: "success" });
    expect(await savePreparedBatch(payload, false, null)).toEqual({ kind: "saved" });
    expect(sent(bridge)).toEqual(["insert_file_from_operation_0390 db-off"]);
  });
});
