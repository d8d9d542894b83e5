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

  it("hold the same 238 keys with the same placeholders", () => {
    expect(enKeys.size).toBe(238);
    expect([...thKeys.keys()].sort()).toEqual([...enKeys.keys()].sort());
    for (const [key, text] of enKeys) {
      expect({ key, p: placeholdersOf(thKeys.get(key)!) }).toEqual({ key, p: placeholdersOf(text) });
    }
  });

  // The trigger sum test's texts, and the plc keys that no screen shows.
  it.each([
    ["plc.testTriggerTitle", "Trigger sum test", "ทดสอบนับ Trigger"],
    ["plc.testTriggerHelp", "Poll the saved trigger input and count rising edges. Enter SN (like 0500 scan) only to mark one unit; display is Triggers / Units.", "อ่านอินพุต trigger ที่บันทึกไว้แล้วนับ rising edge ใส่ SN (คล้ายสแกน 0500) เพื่อนับหน่วย แสดงผลเป็น Trigger / Units"],
    ["plc.testScanSource", "Unit scan input", "แหล่งข้อมูลสแกนหน่วย"],
    ["plc.testScanKeyence", "Keyence", "Keyence"],
    ["plc.testScanKeyboard", "Kognex / USB", "Kognex / USB"],
    ["plc.testScanKeyenceHint", "Uses saved Keyence IP (Settings → Keyence). Each Ethernet scan counts one unit.", "ใช้ IP Keyence ที่ Save แล้ว (Settings → Keyence) สแกนผ่าน Ethernet นับ 1 หน่วย"],
    ["plc.testScanKeyboardHint", "Keyboard wedge like Operation 0500 — scan or type, then Enter. No connection setup.", "USB keyboard wedge แบบหน้า 0500 — สแกนหรือพิมพ์แล้วกด Enter ไม่ต้องตั้ง connection"],
    ["plc.testResult", "Triggers {triggers} / Units {units}", "Trigger {triggers} / Units {units}"],
    ["plc.testRecordLog", "Record this test run to log_debug folder (CSV)", "บันทึกการทดสอบลงโฟลเดอร์ log_debug (CSV)"],
    ["plc.testLastScan", "Last scan (Keyence / wedge)", "สแกนล่าสุด (Keyence / wedge)"],
    ["plc.testSn", "SN / barcode (optional mark)", "SN / บาร์โค้ด (กด Enter เพื่อนับหน่วย)"],
    ["plc.testStart", "Start trigger test", "เริ่มทดสอบ trigger"],
    ["plc.testStop", "Stop trigger test", "หยุดทดสอบ"],
    ["plc.testReset", "Reset counts", "รีเซ็ตจำนวน"],
    ["plc.testNeedTriggerEnable", "Enable Operation 0500 Trigger (checkbox above), then press Start.", "ติ๊กเปิด Operation 0500 Trigger (ช่องด้านบน) ก่อนกด Start"],
    ["plc.testNeedTriggerInput", "Select a Trigger Input (e.g. X7) from the dropdown, then press Start.", "เลือก Trigger Input (เช่น X7) จาก dropdown ก่อนกด Start"],
    ["plc.testNeedKeyence", "Save Keyence scanner settings for this PC first (Settings → Keyence).", "กรุณา Save การตั้งค่า Keyence สำหรับ PC นี้ก่อน (Settings → Keyence)"],
    ["keyence.testWedgePlaceholder", "Scan or type barcode, then Enter", "สแกนหรือพิมพ์แล้วกด Enter"],
    // Only the English text of these three is fixed; the Thai one must exist.
    ["plc.testNeedSave", "Save PLC settings for this PC first.", null],
    ["plc.testNeedTrigger", "Enable Operation 0500 Trigger and select a Trigger Input, then Save.", null],
    ["plc.testAlertTitle", "Test alert I/O", null],
  ] as const)("%s in both tables", (key, english, thai) => {
    expect(enKeys.get(key)).toBe(english);
    if (thai === null) expect(thKeys.get(key)).toMatch(/\S/);
    else expect(thKeys.get(key)).toBe(thai);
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
