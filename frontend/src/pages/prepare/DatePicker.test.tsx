import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { DatePicker } from "./DatePicker";

afterEach(cleanup);

const open = (container: HTMLElement) => fireEvent.click(container.querySelector("[data-date-field]")!);

describe("DatePicker", () => {
  it("shows the value's month, reports a chosen day and closes; Clear reports the empty text", () => {
    const change = vi.fn();
    const { container } = render(<DatePicker label="Stamping Date" value="2025-04-05" HandleValueChange={change} />);
    expect(container.querySelector("[data-date-field]")!.textContent).toBe("05 April 2025");
    open(container);
    const calendar = screen.getByRole("dialog", { name: "Stamping Date" });
    expect(calendar.dataset.month).toBe("2025-04");
    // 1 April 2025 is a Tuesday: two blank cells before it.
    expect(calendar.querySelectorAll(".grid > span:not(.text-xs)").length).toBe(2);
    fireEvent.click(screen.getByRole("button", { name: "Previous month" }));
    fireEvent.click(calendar.querySelector('[data-day="2025-03-31"]')!);
    expect(change).toHaveBeenLastCalledWith("2025-03-31");
    expect(screen.queryByRole("dialog")).toBeNull();
    open(container);
    expect(screen.getByRole("dialog").dataset.month).toBe("2025-03");
    fireEvent.click(screen.getByText("Clear"));
    expect(change).toHaveBeenLastCalledWith("");
  });

  it("disables the days after the latest one and the month after it; Escape closes", () => {
    const { container } = render(<DatePicker label="Plotting Date" value="2025-06-10" maxDate="2025-06-12" HandleValueChange={() => {}} />);
    open(container);
    const calendar = screen.getByRole("dialog");
    expect((calendar.querySelector('[data-day="2025-06-12"]') as HTMLButtonElement).disabled).toBe(false);
    expect((calendar.querySelector('[data-day="2025-06-13"]') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("button", { name: "Next month" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
