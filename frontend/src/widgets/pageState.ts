import { app } from "../commands";
import type { PlatformInfo } from "../commands/app";

// Page-wide values that redraw nothing when they change; readers look at them when needed.
let unsaved = false;

export const unsavedChanges = (): boolean => unsaved;

export function setUnsavedChanges(value: boolean): void {
  unsaved = value;
}

const pad = (n: number) => String(n).padStart(2, "0");

export function nowTimestamp(date = new Date()): string {
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ` +
    `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`
  );
}

let platformInfo: PlatformInfo | null = null;

// Overlapping first calls each send the command; a failure keeps nothing so the next call retries.
export async function getPlatformInfo(): Promise<PlatformInfo> {
  if (platformInfo) return platformInfo;
  const answer = await app.getPlatformInfo();
  platformInfo = answer;
  return answer;
}

export function resetPageStateForTests(): void {
  unsaved = false;
  platformInfo = null;
}
