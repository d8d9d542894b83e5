// The PLC column's form: defaults, the brand's points, labels, the presets of brand and protocol,
// and the texts of the lists mapped back to what is stored.
import type { PlcBrand, PlcConfig, PlcConfigView, PlcIoLabel, PlcIoSnapshot, PlcProtocol, SerialPortInfo } from "../../commands/plc";

export const plcDefaults: PlcConfig = {
  port_name: "",
  baud_rate: 9600,
  data_bits: 7,
  parity: "even",
  stop_bits: 1,
  station_number: 0,
  message_wait: 0,
  use_crlf: false,
  sum_check: true,
  timeout_ms: 1500,
  protocol: "programming_port",
  brand: "fx2n_14mr",
  io_labels: [],
  use_trigger_check: false,
  trigger_input: "",
  use_alert_io: false,
  alert_io: "",
};

export const ioMonitorIntervalMs = 500;

export const baudRates = ["9600", "19200", "38400", "57600", "115200"];
export const dataBitChoices = ["7", "8"];
export const parityChoices = ["even", "odd", "none"];
export const stopBitChoices = ["1", "2"];
export const brands: PlcBrand[] = ["fx2n_14mr", "xinje_mitsubishi"];

export const protocolNames: Record<PlcProtocol, string> = {
  programming_port: "Programming Port (CPU RS422)",
  computer_link: "Computer Link (422-BD)",
  modbus_rtu: "Modbus RTU (USB-XC / RS232)",
};
export const brandNames: Record<PlcBrand, string> = {
  fx2n_14mr: "FX2N-14MR",
  xinje_mitsubishi: "XINJE (Mitsubishi)",
};

export function protocolsFor(brand: PlcBrand): PlcProtocol[] {
  return brand === "xinje_mitsubishi" ? ["modbus_rtu"] : ["programming_port", "computer_link"];
}

// A display name back to its key; any other text is taken as the key itself.
export function keyOfName<K extends string>(names: Record<K, string>, text: string): K {
  const found = (Object.keys(names) as K[]).find((key) => names[key] === text);
  return found ?? (text as K);
}

export function ioPointName(letter: "X" | "Y", n: number): string {
  return `${letter}${Math.floor(n / 8) * 10 + (n % 8)}`;
}

export function emptyIoSnapshot(brand: PlcBrand): PlcIoSnapshot {
  const xinje = brand === "xinje_mitsubishi";
  const inputs = Array.from({ length: xinje ? 16 : 8 }, (_, n) => ({ name: ioPointName("X", n), on: false }));
  const outputs = Array.from({ length: xinje ? 16 : 6 }, (_, n) => ({ name: ioPointName("Y", n), on: false }));
  return { inputs, outputs, raw_message: "" };
}

export function brandIoPoints(brand: PlcBrand): { inputs: string[]; outputs: string[] } {
  const snapshot = emptyIoSnapshot(brand);
  return { inputs: snapshot.inputs.map((p) => p.name), outputs: snapshot.outputs.map((p) => p.name) };
}

export function labelsForBrand(brand: PlcBrand, labels: PlcIoLabel[]): PlcIoLabel[] {
  const byName = new Map<string, string>();
  for (const entry of labels) byName.set(entry.name, entry.label);
  const { inputs, outputs } = brandIoPoints(brand);
  return [...inputs, ...outputs].map((name) => ({ name, label: byName.get(name) ?? "" }));
}

export function pointLabel(form: PlcConfig, name: string): string {
  return (form.io_labels.find((entry) => entry.name === name)?.label ?? "").trim();
}

export function pointChoiceText(form: PlcConfig, name: string): string {
  const label = pointLabel(form, name);
  return label === "" ? name : `${name} — ${label}`;
}

export function pointFromChoice(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  const dash = trimmed.indexOf("—");
  if (dash >= 0) return trimmed.slice(0, dash).trim();
  const hyphen = trimmed.indexOf(" - ");
  if (hyphen >= 0) return trimmed.slice(0, hyphen).trim();
  const point = /^[XYxy]\d+/.exec(trimmed);
  if (point) return point[0].toUpperCase();
  return trimmed;
}

export function portFromChoice(text: string): string {
  const trimmed = text.trim();
  const device = /^\/dev\/(tty|cu)[A-Za-z0-9_./-]+/i.exec(trimmed);
  if (device) return device[0];
  const com = /^com\d+/i.exec(trimmed);
  if (com) return com[0];
  const paren = /^(.*)\([^()]*\)$/.exec(trimmed);
  if (paren) return paren[1].trim();
  return trimmed;
}

export function portChoices(ports: SerialPortInfo[], saved: string): string[] {
  const choices = ports.map((p) => (p.description !== "" ? `${p.name} (${p.description})` : p.name));
  if (saved !== "" && !choices.some((c) => c.startsWith(saved))) choices.unshift(saved);
  return choices;
}

export function portListed(ports: SerialPortInfo[], port: string): boolean {
  return ports.some((p) => p.name === port || p.name.startsWith(`${port} `));
}

export function shownPortChoice(choices: string[], port: string): string {
  return choices.find((c) => c === port || c.startsWith(`${port} `)) ?? port;
}

type ViewLike = Partial<PlcConfigView> & { config?: Partial<PlcConfigView> };

export function viewToPlcForm(answer: ViewLike): PlcConfig {
  const view: Partial<PlcConfigView> = answer.config ?? answer;
  const form: PlcConfig = { ...plcDefaults };
  for (const key of Object.keys(plcDefaults) as (keyof PlcConfig)[]) {
    if (view[key] !== undefined && view[key] !== null) (form as unknown as Record<string, unknown>)[key] = view[key];
  }
  form.io_labels = labelsForBrand(form.brand, view.io_labels ?? []);
  return form;
}

// A XINJE always speaks Modbus RTU: a stored record that says otherwise is shown corrected.
export function correctedXinje(form: PlcConfig): PlcConfig {
  if (form.brand !== "xinje_mitsubishi" || form.protocol === "modbus_rtu") return form;
  return {
    ...form,
    protocol: "modbus_rtu",
    baud_rate: form.baud_rate === 0 ? 19200 : form.baud_rate,
    data_bits: 8,
    parity: "even",
    stop_bits: 1,
    station_number: form.station_number === 0 ? 1 : form.station_number,
  };
}

export function withBrand(form: PlcConfig, brand: PlcBrand): PlcConfig {
  const preset =
    brand === "xinje_mitsubishi"
      ? { protocol: "modbus_rtu" as const, baud_rate: 19200, data_bits: 8, parity: "even" as const, stop_bits: 1, station_number: 1 }
      : { protocol: "programming_port" as const, baud_rate: 9600, data_bits: 7, parity: "even" as const, stop_bits: 1, station_number: 0 };
  const { inputs, outputs } = brandIoPoints(brand);
  return {
    ...form,
    ...preset,
    brand,
    io_labels: labelsForBrand(brand, form.io_labels),
    trigger_input: inputs.includes(form.trigger_input) ? form.trigger_input : "",
    alert_io: inputs.includes(form.alert_io) || outputs.includes(form.alert_io) ? form.alert_io : "",
  };
}

export function withProtocol(form: PlcConfig, protocol: PlcProtocol): PlcConfig {
  if (protocol === "programming_port") return { ...form, protocol, baud_rate: 9600, data_bits: 7, parity: "even", stop_bits: 1, station_number: 0 };
  if (protocol === "modbus_rtu") return { ...form, protocol, baud_rate: 19200, data_bits: 8, parity: "even", stop_bits: 1, station_number: 1 };
  return { ...form, protocol };
}

export function plcFormForSend(form: PlcConfig): PlcConfig {
  return { ...form, port_name: portFromChoice(form.port_name) };
}

export function brandHint(form: PlcConfig): string {
  if (form.brand === "xinje_mitsubishi") return "Xinje XC via USB-XC (USB→RS232). Uses Modbus RTU — default 19200 8E1, station 1. Close XCPPro before test.";
  if (form.protocol === "programming_port") return "CPU programming port (RS422). Fixed serial: 9600, 7E1. Use SC-09 / USB-RS422 cable.";
  return "Computer Link dedicated protocol (Format 1/4) via FX2N-422-BD. Match D8120.";
}
