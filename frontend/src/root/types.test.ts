import { describe, expect, it } from "vitest";
import { errorText as stepErrorText } from "../steps/operationRecord";
import { errorText } from "./types";

describe("error texts", () => {
  it.each<[unknown, string]>([
    ["Database not connected", "Database not connected"],
    ["", ""],
    [new Error("boom"), "boom"],
    [new Error(""), "Error"],
    [{ message: "plain object" }, "plain object"],
    [{ message: "" }, "[object Object]"],
    [42, "42"],
    [null, "null"],
  ])("errorText(%o) is %s", (failure, text) => {
    expect(errorText(failure)).toBe(text);
  });

  it("is the one the step pages use", () => {
    expect(stepErrorText).toBe(errorText);
  });
});
