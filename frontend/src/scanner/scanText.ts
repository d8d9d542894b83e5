// Scanned-text helpers shared by the screens that read codes.

// Every CR and LF removed, then white space trimmed at both ends.
export function cleanScanLine(text: string): string {
  return text.replace(/[\r\n]/g, "").trim();
}

export function isUsableScan(text: string): boolean {
  return text !== "";
}

export function isHeartbeat(text: string): boolean {
  return text.toUpperCase() === "HEARTBEAT";
}
