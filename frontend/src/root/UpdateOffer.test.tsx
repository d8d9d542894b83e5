import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { AppRoot } from "./AppRoot";
import { installPageBridge, renderPage, settle } from "../testing/page";
import { resetPageStateForTests } from "../widgets/pageState";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
  localStorage.clear();
  resetPageStateForTests();
  vi.useRealTimers();
});

const info = (over: Record<string, unknown> = {}) => ({
  current_version: "0.3.3",
  latest_version: "0.3.4",
  update_available: true,
  download_url: "https://u/BRYL/BRYL.exe",
  supported: true,
  message: "Update available: 0.3.3 -> 0.3.4",
  ...over,
});

const tick = () => act(() => vi.advanceTimersByTimeAsync(10000));

describe("update offer in the title bar", () => {
  it("is shown only for a newer, supported release", async () => {
    for (const [answer, shown] of [
      [info(), true],
      [info({ update_available: false }), false],
      [info({ supported: false }), false],
    ] as const) {
      installPageBridge({ check_app_update: answer });
      renderPage(<AppRoot />);
      await settle();
      expect(screen.queryByText("Update to v0.3.4") !== null).toBe(shown);
      cleanup();
    }
  });

  it("checks at start with the step log, then every 10 s without it, and follows each answer", async () => {
    vi.useFakeTimers();
    let answer: unknown = info();
    const bridge = installPageBridge({ check_app_update: () => (answer instanceof Error ? Promise.reject(answer) : answer) });
    renderPage(<AppRoot />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    const checks = () => bridge.calls.filter((c) => c.cmd === "check_app_update").map((c) => (c.args as { startupLog: boolean }).startupLog);
    expect(checks()).toEqual([true]);
    const button = screen.getByText("Update to v0.3.4").closest("button")!;
    expect(button.title).toBe("Update available: 0.3.3 -> 0.3.4");

    answer = new Error("Cannot reach update server: refused");
    await tick();
    expect(screen.queryByText("Update to v0.3.4")).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
    answer = info();
    await tick();
    expect(screen.getByText("Update to v0.3.4")).toBeTruthy();
    expect(checks()).toEqual([true, false, false]);
  });

  it("puts the version into the Thai label", async () => {
    installPageBridge({ check_app_update: info() });
    renderPage(<AppRoot />);
    await settle();
    fireEvent.click(screen.getByText("TH"));
    expect(screen.getByText("อัปเดตเป็น v0.3.4")).toBeTruthy();
  });

  it("is disabled while an apply runs and a second click does nothing", async () => {
    let finish: (v: unknown) => void = () => {};
    const bridge = installPageBridge({
      check_app_update: info(),
      apply_app_update: () => new Promise((resolve) => (finish = resolve)),
    });
    renderPage(<AppRoot />);
    await settle();
    const button = screen.getByText("Update to v0.3.4").closest("button")!;
    fireEvent.click(button);
    await settle();
    expect(button.disabled).toBe(true);
    expect(screen.getByTestId("busy-overlay").dataset.open).toBe("true");
    fireEvent.click(button);
    expect(bridge.count("apply_app_update")).toBe(1);
    finish({ message: "Downloaded v0.3.4. App will restart and archive the old file to Version_0.3.3." });
    await settle();
    expect(screen.getByRole("dialog").textContent).toContain("Version_0.3.3");
    expect(button.disabled).toBe(true);
  });
});
