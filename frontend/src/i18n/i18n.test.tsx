import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { en } from "./en";
import { th } from "./th";
import { I18nProvider } from "./I18nProvider";
import { useI18n } from "./useI18n";
import { LOCALE_STORAGE_KEY, placeholdersOf, translate } from "./translate";

function flatten(table: Record<string, Record<string, string>>): Map<string, string> {
  const out = new Map<string, string>();
  for (const [section, keys] of Object.entries(table)) {
    for (const [key, text] of Object.entries(keys)) out.set(`${section}.${key}`, text);
  }
  return out;
}

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("text tables", () => {
  const enKeys = flatten(en);
  const thKeys = flatten(th);

  it("hold the same 235 keys with the same placeholders", () => {
    expect(enKeys.size).toBe(235);
    expect([...thKeys.keys()].sort()).toEqual([...enKeys.keys()].sort());
    for (const [key, text] of enKeys) {
      expect({ key, p: placeholdersOf(thKeys.get(key)!) }).toEqual({ key, p: placeholdersOf(text) });
    }
  });

  it("keep product, device and step names English in Thai", () => {
    const same = [
      "app.title", "nav.header", "nav.prepare2d", "nav.oven", "nav.scan2d", "nav.mbb",
      "nav.page0390", "nav.page0400", "nav.page0500", "nav.page0610", "settings.keyence",
      "records.title", "plc.triggerSection", "plc.testScanKeyence", "plc.testScanKeyboard",
      "plc.testAlertOn", "plc.testAlertOff", "keyence.ip", "keyence.port", "keyence.netInterface",
      "keyence.netUsb", "dbQuery.barcode", "serial0390.partLine", "serial0390.placeholder",
    ];
    for (const key of same) expect({ key, th: thKeys.get(key) }).toEqual({ key, th: enKeys.get(key) });
  });
});

describe("translate", () => {
  it.each([
    ["en", "app.updateTo", { version: "0.4.0" }, "Update to v0.4.0"],
    ["th", "app.updateTo", { version: "0.4.0" }, "อัปเดตเป็น v0.4.0"],
    ["en", "app.updateTo", undefined, "Update to v{version}"],
    ["en", "app.updateTo", { other: 1 }, "Update to v{version}"],
    ["en", "dbQuery.limited", { limit: 500 }, "Showing first 500 rows"],
    ["en", "dbQuery.results", { count: "{count}" }, "{count} row(s)"],
    ["en", "serial0390.partLine", { part: "P", number: 7 }, "P  (7)"],
    ["en", "plc.triggerSavedPerPc", { pc: "—" }, "Saved per PC (same as Keyence IP). This PC: —"],
    ["en", "nav", undefined, "nav"],
    ["en", "nav.header.more", undefined, "nav.header.more"],
    ["en", "", undefined, ""],
    ["en", "no.suchKey", undefined, "no.suchKey"],
    ["fr", "common.yes", undefined, "Yes"],
    ["th", "keyence.ip", undefined, "IP Address"],
    ["th", "toString", undefined, "toString"],
  ])("%s %s %j gives %j", (locale, key, params, expected) => {
    expect(translate(locale, key, params)).toBe(expected);
  });
});

function Probe() {
  const { locale, setLocale, t } = useI18n();
  return (
    <div>
      <span data-testid="text">{t("common.yes")}</span>
      <button onClick={() => setLocale("th")}>TH</button>
      <button onClick={() => setLocale("en")}>EN</button>
      <span data-testid="locale">{locale}</span>
    </div>
  );
}

describe("I18nProvider", () => {
  it.each([
    ["th", "ใช่"],
    ["TH", "Yes"],
    ["de", "Yes"],
    [null, "Yes"],
  ])("starts from the stored choice %j", (stored, text) => {
    if (stored !== null) localStorage.setItem(LOCALE_STORAGE_KEY, stored);
    render(<I18nProvider><Probe /></I18nProvider>);
    expect(screen.getByTestId("text").textContent).toBe(text);
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe(stored);
  });

  it("switches at once and remembers the choice", () => {
    render(<I18nProvider><Probe /></I18nProvider>);
    act(() => screen.getByText("TH").click());
    expect(screen.getByTestId("text").textContent).toBe("ใช่");
    expect(localStorage.getItem(LOCALE_STORAGE_KEY)).toBe("th");
  });

  it("refuses to be used outside the provider", () => {
    expect(() => render(<Probe />)).toThrow("useI18n must be used within I18nProvider");
  });
});
