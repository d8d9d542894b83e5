// How typed and network-read text becomes codes for the scan page. A wedge reader types a
// "No 2D Label" entry without Enter; the Enter that some readers add after it must not give a
// second row.
import { cleanScanLine, isHeartbeat } from "../../scanner/scanText";
import { NO_2D_LABEL } from "./scanTable";

export interface WedgeState {
  // "No 2D Label" was processed on typing and its Enter is still to come.
  noLabelHandled: boolean;
}

// On every change of the field: the codes to process now.
export function wedgeChange(text: string, batchLoaded: boolean, state: WedgeState): string[] {
  if (!batchLoaded || text.trim() !== NO_2D_LABEL) return [];
  state.noLabelHandled = true;
  return [NO_2D_LABEL];
}

// On Enter: the codes to process, in order.
export function wedgeEnter(text: string, batchLoaded: boolean, state: WedgeState): string[] {
  if (!batchLoaded) return [];
  const entry = text.trim();
  if (entry === "") return [];
  if (state.noLabelHandled && entry === NO_2D_LABEL) {
    state.noLabelHandled = false;
    return [];
  }
  if (entry.startsWith(NO_2D_LABEL) && entry.length > NO_2D_LABEL.length) {
    const rest = entry.slice(NO_2D_LABEL.length).trim();
    return rest === "" ? [NO_2D_LABEL] : [NO_2D_LABEL, rest];
  }
  return [entry];
}

// A network reader's line, or null when it carries no code.
export function networkCode(payload: unknown): string | null {
  const line = cleanScanLine(typeof payload === "string" ? payload : String(payload ?? ""));
  if (line === "" || isHeartbeat(line)) return null;
  return line;
}
