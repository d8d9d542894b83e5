import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { AppRoot } from "./AppRoot";
import { installFakeBridge } from "../shell/testing";
import { DRAG_REGION_ATTRIBUTE } from "../shell/window";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
});

describe("AppRoot", () => {
  it("shows the version that get_app_version answers on a drag-region bar", async () => {
    installFakeBridge((cmd) => (cmd === "get_app_version" ? "0.3.3" : null));
    const { container } = render(<AppRoot />);
    expect(await screen.findByText("v0.3.3")).toBeTruthy();
    const bar = container.querySelector(`[${DRAG_REGION_ATTRIBUTE}]`);
    expect(bar?.querySelectorAll(`[${DRAG_REGION_ATTRIBUTE}]`).length).toBe(0);
  });

  it("shows no version part while the command fails", async () => {
    installFakeBridge(() => {
      throw "boom";
    });
    render(<AppRoot />);
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByText(/^v/)).toBeNull();
    expect(screen.getByText("BRYL Traceability")).toBeTruthy();
  });
});
