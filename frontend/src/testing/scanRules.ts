// Chosen answers for the page rules, so that tests drive the page's own flow.
import type { ScanCheckOutcome, ScanRules } from "../pages/scan/scanRules";

export const codeStatus: Record<string, Omit<ScanCheckOutcome, "code" | "angle">> = {
  "BAD-ANGLE": { status: "Angle is failed", message: "Angle is failed", check: "angle_failed" },
  "BAD-CHAR!": { status: "Invalid Character", message: "Invalid character(s) found: !", check: "invalid_character" },
  "OLD-PART": { status: "Exposure Time Failed", check: "exposure_time_failed" },
};

export function testRules(overrides: Partial<ScanRules> = {}): ScanRules {
  return {
    hasRecordedTime: (value) => {
      const text = String(value ?? "").trim();
      return text !== "" && text !== "1900-01-01 00:00:00";
    },
    exposureMinutes: (oven) => (oven ? "12" : ""),
    todayRecordFileName: () => "Record_2026_12_16.csv",
    recordNotOnPcText: (error, replacement) => (String(error).includes("RECORD_NOT_ON_THIS_PC") ? replacement : String(error)),
    getDataFailureText: (error) => `${String(error)} (Location unknown)`,
    errorText: (error) => String(error),
    batchLayout: () => ({ digit: 27, segments: [{ name: "Part Number", length: 5 }], serials: ["0001", "0002"] }),
    checkScan: (scanned, context) => {
      const [code, angle] = scanned.split(",");
      if (context.isDuplicateCode(code) && code !== context.angleRetryCode) {
        return { code, angle: null, status: "Duplicate QR Code", message: "Duplicate QR Code", check: "duplicate_qr_code" };
      }
      const chosen = codeStatus[code] ?? { status: "PASS" };
      return { code, angle: angle === undefined ? null : Number(angle), ...chosen };
    },
    ...overrides,
  };
}
