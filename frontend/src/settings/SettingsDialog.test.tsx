import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { SettingsDialog } from "./SettingsDialog";
import { installPageBridge, renderPage, settle } from "../testing/page";
import { getPlatformInfo, resetPageStateForTests } from "../widgets/pageState";

afterEach(() => {
  cleanup();
  resetPageStateForTests();
  delete window.__BRYL__;
});

describe("SettingsDialog", () => {
  it("closes only through its close button, and titles itself Settings in Thai too", async () => {
    localStorage.setItem("bryl.locale", "th");
    installPageBridge();
    const HandleClose = vi.fn();
    renderPage(<SettingsDialog isOpen HandleClose={HandleClose} HandleOpenLoader={() => {}} HandleOpenAlertDialog={() => {}} showBartender />);
    await settle();
    expect(screen.getByText("Settings")).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    fireEvent.click(document.querySelector(".MuiBackdrop-root")!);
    expect(HandleClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(HandleClose).toHaveBeenCalledTimes(1);
    localStorage.clear();
  });
});

describe("getPlatformInfo", () => {
  it("keeps a success for the page's life and retries after a failure", async () => {
    let fail = true;
    const bridge = installPageBridge({
      get_platform_info: () => (fail ? Promise.reject("down") : { os: "windows", bartender_supported: false }),
    });
    await expect(getPlatformInfo()).rejects.toBe("down");
    fail = false;
    expect((await getPlatformInfo()).bartender_supported).toBe(false);
    await getPlatformInfo();
    expect(bridge.count("get_platform_info")).toBe(2);
  });
});
