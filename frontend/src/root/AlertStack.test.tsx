import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { AlertStack } from "./AlertStack";
import { useAlerts } from "./useAlerts";
import type { HandleOpenAlertDialog } from "./types";
import { renderPage } from "../testing/page";

let raise: HandleOpenAlertDialog = () => {};

function Harness() {
  const { alerts, HandleOpenAlertDialog, closeAlert } = useAlerts();
  raise = HandleOpenAlertDialog;
  return <AlertStack alerts={alerts} closeAlert={closeAlert} />;
}

afterEach(cleanup);

const titles = () => screen.queryAllByRole("dialog").map((d) => d.querySelector("h2")?.textContent);

describe("alert channel", () => {
  it("replaces the text of an open kind and keeps the kinds apart", async () => {
    renderPage(<Harness />);
    act(() => {
      raise("error", "first");
      raise("error", "second");
      raise("warn", "careful");
    });
    expect(titles()).toEqual(["warning", "error"]);
    expect(screen.queryByText("first")).toBeNull();
    expect(screen.getByText("second")).toBeTruthy();
    fireEvent.click(screen.getAllByText("OK")[1]);
    await waitFor(() => expect(screen.queryByText("second")).toBeNull());
    expect(screen.getByText("careful")).toBeTruthy();
  });

  it("opens on an empty text, flows line feeds, never renders HTML, and one Escape closes all", async () => {
    renderPage(<Harness />);
    act(() => {
      raise("success", "");
      raise("information", "a\nb");
      raise("warn", "<b>x</b>");
      raise("error", new Error("bad"));
    });
    expect(titles()).toEqual(["success", "information", "warning", "error"]);
    expect(screen.getByText("a b")).toBeTruthy();
    expect(screen.getByText("<b>x</b>")).toBeTruthy();
    expect(screen.getByText("bad")).toBeTruthy();
    fireEvent.click(screen.getAllByTestId("alert-backdrop")[0]);
    expect(titles()).toHaveLength(4);
    fireEvent.keyDown(window, { key: "Escape" });
    await waitFor(() => expect(titles()).toEqual([]));
  });
});
