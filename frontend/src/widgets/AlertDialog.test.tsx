import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";

afterEach(() => {
  cleanup();
  vi.doUnmock("./AlertDialogView");
  vi.resetModules();
});

describe("AlertDialog before its view's chunk is in", () => {
  it("closes on Escape, and an alert closed so is not drawn when the chunk arrives", async () => {
    vi.resetModules();
    let arrive: () => void = () => {};
    const arrived = new Promise<void>((resolve) => (arrive = resolve));
    vi.doMock("./AlertDialogView", async () => {
      await arrived;
      return vi.importActual("./AlertDialogView");
    });
    const { AlertDialog, alertDialogPart } = await import("./AlertDialog");
    const onClose = vi.fn();
    const { rerender } = render(<AlertDialog open onClose={onClose} message="early" />);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    rerender(<AlertDialog open={false} onClose={onClose} message="early" />);
    arrive();
    await alertDialogPart.preload();
    rerender(<AlertDialog open={false} onClose={onClose} message="early" />);
    expect(screen.queryByText("early")).toBeNull();
    rerender(<AlertDialog open onClose={onClose} message="later" />);
    expect(await screen.findByText("later")).toBeTruthy();
  });
});
