import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Dropdown } from "./Dropdown";
import { TextField } from "./TextField";

afterEach(cleanup);

const expanded = (label: string) =>
  screen.getByText(label).parentElement!.querySelector("[aria-haspopup]")!.getAttribute("aria-expanded");

function Two({ onChange = () => {}, onLoad }: { onChange?: (v: string) => void; onLoad?: () => Promise<void> }) {
  return (
    <div>
      <Dropdown label="First" value="off-list" list_value={["a", "b"]} HandleValueChange={onChange} displayRefreshButton HandleLoadValue={onLoad} />
      <Dropdown label="Second" value="" list_value={[]} HandleValueChange={() => {}} />
      <TextField label="Text" value="" HandleValueChange={() => {}} />
    </div>
  );
}

describe("Dropdown", () => {
  it("toggles, and choosing closes before reporting the option", () => {
    const chosen: string[] = [];
    render(<Two onChange={(v) => chosen.push(v)} />);
    const toggle = screen.getByText("off-list").closest("button")!;
    fireEvent.click(toggle);
    expect(expanded("First")).toBe("true");
    fireEvent.click(toggle);
    expect(expanded("First")).toBe("false");
    fireEvent.click(toggle);
    fireEvent.click(screen.getByRole("menuitem", { name: "b" }));
    expect(expanded("First")).toBe("false");
    expect(chosen).toEqual(["b"]);
    expect(screen.getByText("off-list")).toBeTruthy();
  });

  it("closes on a press outside its row, on its label, on another list, and on Escape anywhere", () => {
    render(<Two />);
    const first = screen.getByText("off-list").closest("button")!;
    const second = screen.getByText("Second").parentElement!.querySelector("[aria-haspopup]")!;
    fireEvent.click(first);
    fireEvent.mouseDown(screen.getByRole("button", { name: "Refresh" }));
    expect(expanded("First")).toBe("true");
    fireEvent.mouseDown(screen.getByText("First"));
    expect(expanded("First")).toBe("false");

    fireEvent.click(first);
    fireEvent.mouseDown(second);
    fireEvent.click(second);
    expect(expanded("First")).toBe("false");
    expect(expanded("Second")).toBe("true");

    const input = screen.getByRole("textbox");
    input.focus();
    fireEvent.keyDown(input, { key: "Escape" });
    expect(expanded("Second")).toBe("false");
  });

  it("awaits the refresh on every press without opening the menu", () => {
    const onLoad = vi.fn(() => new Promise<void>(() => {}));
    render(<Two onLoad={onLoad} />);
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    expect(onLoad).toHaveBeenCalledTimes(2);
    expect(expanded("First")).toBe("false");
  });
});
