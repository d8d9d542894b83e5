import { describe, expect, it } from "vitest";
import { networkCode, wedgeChange, wedgeEnter } from "./wedgeInput";

describe("wedge input", () => {
  it("takes a typed No 2D Label at once and swallows the Enter after it", () => {
    const state = { noLabelHandled: false };
    expect(wedgeChange("No 2D Labe", true, state)).toEqual([]);
    expect(wedgeChange(" No 2D Label ", true, state)).toEqual(["No 2D Label"]);
    expect(wedgeEnter("No 2D Label", true, state)).toEqual([]);
    expect(wedgeEnter("No 2D Label", true, state)).toEqual(["No 2D Label"]);
  });

  it.each([
    ["a code", "  ABC123 ", ["ABC123"]],
    ["blanks only", "   ", []],
    ["a pasted No 2D Label and a code", "No 2D LabelABC123", ["No 2D Label", "ABC123"]],
    ["a pasted No 2D Label, blanks and a code", "No 2D Label  ABC123", ["No 2D Label", "ABC123"]],
  ])("on Enter: %s", (_, text, codes) => {
    expect(wedgeEnter(text, true, { noLabelHandled: false })).toEqual(codes);
  });

  it("only changes the field while no batch is loaded", () => {
    const state = { noLabelHandled: false };
    expect(wedgeChange("No 2D Label", false, state)).toEqual([]);
    expect(wedgeEnter("ABC", false, state)).toEqual([]);
    expect(state.noLabelHandled).toBe(false);
  });

  it.each([
    ["CR LF", "ABC\r\n", "ABC"],
    ["a CR inside", "AB\rC", "ABC"],
    ["heartbeat", "HEARTBEAT\r", null],
    ["heartbeat, small letters", "heartbeat", null],
    ["only a line end", "\r\n", null],
    ["not a text", 42, "42"],
  ])("a network line: %s", (_, payload, code) => {
    expect(networkCode(payload)).toBe(code);
  });
});
