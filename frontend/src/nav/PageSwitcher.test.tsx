import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { PageSwitcher } from "./PageSwitcher";
import { installPageBridge, renderPage, settle } from "../testing/page";
import { resetPageStateForTests, setUnsavedChanges, unsavedChanges } from "../widgets/pageState";

afterEach(() => {
  cleanup();
  resetPageStateForTests();
  delete window.__BRYL__;
});

const props = {
  isDatabaseOnline: false,
  isShareOnline: false,
  shareStatus: null,
  isKeyenceOnline: false,
  isPlcOnline: false,
  HandleOpenLoader: () => {},
  HandleOpenAlertDialog: () => {},
  HandleOpenDbQuery: () => {},
};

const page = (container: HTMLElement) => container.querySelector("[data-page]")!.getAttribute("data-page");
const back = () => fireEvent.click(screen.getByRole("button", { name: "Back" }));

describe("PageSwitcher", () => {
  it("goes to a step from home and back, with the page name in the bar", async () => {
    installPageBridge();
    const { container } = renderPage(<PageSwitcher {...props} />);
    expect((screen.getByRole("button", { name: "Back" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTestId("page-name")).toBeNull();
    fireEvent.click(screen.getByText("0610").closest("button")!);
    expect(page(container)).toBe("0610 : MBB");
    expect(screen.getByTestId("page-name").textContent).toBe("0610 : MBB");
    back();
    expect(page(container)).toBe("");
    await settle();
  });

  it("asks before leaving the 2D Scan page with unsaved scans; No stays, Yes goes home and clears the flag", async () => {
    installPageBridge();
    const { container } = renderPage(<PageSwitcher {...props} />);
    fireEvent.click(screen.getByText("0500").closest("button")!);
    setUnsavedChanges(true);
    back();
    expect(screen.getByText("Unsaved Changes")).toBeTruthy();
    fireEvent.click(screen.getByText("No"));
    expect(page(container)).toBe("0500 : 2D Scan");
    expect(unsavedChanges()).toBe(true);
    await waitFor(() => expect(screen.queryByText("Unsaved Changes")).toBeNull());

    back();
    fireEvent.click(screen.getByText("Yes"));
    expect(page(container)).toBe("");
    expect(unsavedChanges()).toBe(false);

    fireEvent.click(screen.getByText("0500").closest("button")!);
    back();
    expect(page(container)).toBe("");
  });

  it("shows the oven and MBB pages from their home buttons and goes straight back home from them", async () => {
    installPageBridge();
    const { container } = renderPage(<PageSwitcher {...props} />);
    fireEvent.click(screen.getByText("0400").closest("button")!);
    // Each step page comes from its own chunk, loaded when first shown (here, transformed first).
    expect(await screen.findByTestId("oven-page", {}, { timeout: 20000 })).toBeTruthy();
    back();
    expect(page(container)).toBe("");
    fireEvent.click(screen.getByText("0610").closest("button")!);
    expect(await screen.findByTestId("mbb-page", {}, { timeout: 20000 })).toBeTruthy();
    expect(screen.queryByTestId("oven-page")).toBeNull();
    back();
    expect(screen.queryByText("Unsaved Changes")).toBeNull();
    expect(page(container)).toBe("");
    await settle();
  });

  it("in Thai keeps the page ids and translates the chips", () => {
    localStorage.setItem("bryl.locale", "th");
    installPageBridge();
    const { container } = renderPage(<PageSwitcher {...props} />);
    expect(screen.getByTestId("chip-db").textContent).toBe("ฐานข้อมูลออฟไลน์");
    fireEvent.click(screen.getByText("0400").closest("button")!);
    expect(page(container)).toBe("0400 : Oven");
    localStorage.clear();
  });
});
