import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { TextField } from "./TextField";

afterEach(cleanup);

function Controlled({ initial = "", maxLength }: { initial?: string; maxLength?: number }) {
  const [value, setValue] = useState(initial);
  return <TextField label="Name" require value={value} maxLength={maxLength} HandleValueChange={setValue} />;
}

describe("TextField", () => {
  it.each([
    ["", " A", "A"],
    ["AB", "AB ", "AB"],
    ["AB", "A B", "A B"],
    ["", " \t\u00a0\ufeffpasted\u2028\n\r ", "pasted"],
    ["", "\u3000x\u2029", "x"],
  ])("from %j an edit to %j leaves %j", (initial, typed, expected) => {
    render(<Controlled initial={initial} />);
    const input = screen.getByRole("textbox") as HTMLInputElement;
    fireEvent.change(input, { target: { value: typed } });
    expect(input.value).toBe(expected);
  });

  it("drops edits without a callback and shows no label row for an empty label", () => {
    const { container } = render(<TextField label="" require value="fixed" readOnly />);
    const input = screen.getByRole("textbox") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "changed" } });
    expect(input.value).toBe("fixed");
    expect(container.textContent).not.toContain("*");
  });

  it.each([
    [10, "10"],
    [0, null],
    [undefined, null],
  ])("maxLength %j gives the input limit %j", (maxLength, attribute) => {
    render(<Controlled maxLength={maxLength} />);
    expect(screen.getByRole("textbox").getAttribute("maxlength")).toBe(attribute);
  });
});
