import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { BUSY_DIM_AFTER_MS, BusyOverlay, busyBackdropPart } from "./BusyOverlay";

beforeAll(async () => {
  await busyBackdropPart.preload();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const overlay = () => screen.getByTestId("busy-overlay");
const dimmed = () => overlay().style.visibility !== "hidden" && overlay().style.opacity === "1";
const spinner = () => overlay().querySelector("[role=progressbar]");

describe("BusyOverlay", () => {
  it("says busy at once, dims only a task still running after the delay, ends both at once, and spins only while seen", () => {
    vi.useFakeTimers();
    const view = render(<BusyOverlay open={false} />);
    view.rerender(<BusyOverlay open />);
    expect(overlay().dataset.open).toBe("true");
    expect(dimmed()).toBe(false);
    act(() => void vi.advanceTimersByTime(BUSY_DIM_AFTER_MS - 1));
    view.rerender(<BusyOverlay open={false} />);
    act(() => void vi.advanceTimersByTime(BUSY_DIM_AFTER_MS));
    expect(overlay().dataset.open).toBe("false");
    expect(dimmed()).toBe(false);
    expect(spinner()).toBeNull();

    view.rerender(<BusyOverlay open />);
    act(() => void vi.advanceTimersByTime(BUSY_DIM_AFTER_MS));
    expect(dimmed()).toBe(true);
    expect(spinner()).not.toBeNull();
    view.rerender(<BusyOverlay open={false} />);
    expect(overlay().dataset.open).toBe("false");
    expect(spinner()).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1000));
    expect(spinner()).toBeNull();
  });
});
