import { describe, expect, it } from "vitest";
import { correctedXinje, emptyIoSnapshot, labelsForBrand, plcDefaults, pointFromChoice, portChoices, portFromChoice, viewToPlcForm, withBrand } from "./plcForm";

describe("plc form", () => {
  it.each([
    ["COM3 (USB-SERIAL CH340 (COM3))", "COM3"],
    ["/dev/ttyUSB0 (CH340)", "/dev/ttyUSB0"],
    ["com4", "com4"],
    ["My port (thing)", "My port"],
    ["  plain  ", "plain"],
  ])("port choice %s stores %s", (text, port) => expect(portFromChoice(text)).toBe(port));

  it.each([
    ["X7 — Conveyor", "X7"],
    ["Y5 - Buzzer", "Y5"],
    ["x12abc", "X12"],
    ["  ", ""],
  ])("point choice %s stores %s", (text, point) => expect(pointFromChoice(text)).toBe(point));

  it("names the brand's points", () => {
    const xinje = emptyIoSnapshot("xinje_mitsubishi");
    expect(xinje.inputs.map((p) => p.name).slice(6, 10)).toEqual(["X6", "X7", "X10", "X11"]);
    expect(xinje.outputs.at(-1)?.name).toBe("Y17");
    expect(emptyIoSnapshot("fx2n_14mr").outputs.map((p) => p.name)).toEqual(["Y0", "Y1", "Y2", "Y3", "Y4", "Y5"]);
  });

  it("corrects a stored XINJE that does not speak Modbus RTU", () => {
    const form = correctedXinje(viewToPlcForm({ ...plcDefaults, brand: "xinje_mitsubishi", protocol: "computer_link", baud_rate: 38400, station_number: 0 }));
    expect(form).toMatchObject({ protocol: "modbus_rtu", baud_rate: 38400, data_bits: 8, parity: "even", stop_bits: 1, station_number: 1 });
  });

  it("keeps what the new brand has when the brand changes", () => {
    const start = { ...plcDefaults, trigger_input: "X7", alert_io: "Y5", io_labels: labelsForBrand("fx2n_14mr", [{ name: "X3", label: "Door" }]) };
    const xinje = withBrand(start, "xinje_mitsubishi");
    expect(xinje).toMatchObject({ trigger_input: "X7", alert_io: "Y5", protocol: "modbus_rtu", baud_rate: 19200, station_number: 1 });
    expect(xinje.io_labels).toHaveLength(32);
    expect(xinje.io_labels.find((l) => l.name === "X3")?.label).toBe("Door");
    const back = withBrand({ ...xinje, trigger_input: "X12" }, "fx2n_14mr");
    expect(back.trigger_input).toBe("");
    expect(back.io_labels.map((l) => l.name)).not.toContain("Y6");
    expect(back.io_labels).toHaveLength(14);
  });

  it("offers a saved port that is not listed first", () => {
    const ports = [{ name: "/dev/ttyUSB0", description: "CH340" }];
    expect(portChoices(ports, "/dev/ttyUSB1")).toEqual(["/dev/ttyUSB1", "/dev/ttyUSB0 (CH340)"]);
    expect(portChoices(ports, "/dev/ttyUSB0")).toEqual(["/dev/ttyUSB0 (CH340)"]);
  });
});
