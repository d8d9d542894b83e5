import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { KeyenceSettings } from "./KeyenceSettings";
import { KeyenceNetworkSection } from "./KeyenceNetworkSection";
import { SerialAccessSection } from "./SerialAccessSection";
import { addressAdvice, parseIpv4, parseIpv4Cidr, suggestPcAddress } from "./ipv4";
import { cleanScanLine, isHeartbeat } from "../scanner/scanText";
import { installPageBridge, renderPage, settle, type PageBridge } from "../testing/page";
import { QR_SCANNED } from "../shell/events";

afterEach(() => {
  cleanup();
  delete window.__BRYL__;
});

const notConfigured = { pc_name: "ST-0500", is_configured: false, ip: "", port: 9004 };

function mountColumn(isOpen = true) {
  const alerts: [string, unknown][] = [];
  const props = { HandleOpenLoader: () => {}, HandleOpenAlertDialog: (kind: string, message: unknown) => alerts.push([kind, message]) };
  const view = render(<KeyenceSettingsHost isOpen={isOpen} props={props} />);
  const reopen = (open: boolean) => view.rerender(<KeyenceSettingsHost isOpen={open} props={props} />);
  return { alerts, view, reopen };
}
// Rerendering needs the provider again.
import { I18nProvider } from "../i18n/I18nProvider";
function KeyenceSettingsHost({ isOpen, props }: { isOpen: boolean; props: any }) {
  return (
    <I18nProvider>
      <KeyenceSettings isOpen={isOpen} {...props} />
    </I18nProvider>
  );
}

const field = (label: string) => screen.getByText(label).nextElementSibling as HTMLInputElement;
const display = () => screen.getByTestId("keyence-read-display").textContent;
const historyValues = () => [...screen.getByTestId("keyence-history").querySelectorAll(".font-mono")].map((e) => e.textContent);

async function startTest(bridge: PageBridge) {
  fireEvent.change(field("IP Address"), { target: { value: " 172.16.1.50 " } });
  fireEvent.click(screen.getByText("Start read test"));
  await settle();
  expect(bridge.calls.find((c) => c.cmd === "start_keyence_scanner_listener")!.args).toEqual({ ip: "172.16.1.50", port: 9004 });
}

describe("KeyenceSettings", () => {
  it("opens without an endpoint: amber box, empty IP, port 9004", async () => {
    installPageBridge({ get_keyence_config: notConfigured });
    mountColumn();
    await settle();
    expect(screen.getByTestId("keyence-not-configured").textContent).toContain("Keyence scanner is not configured for this PC (ST-0500). Please set IP and Port below.");
    expect(field("IP Address").value).toBe("");
    expect((screen.getByLabelText("Port") as HTMLInputElement).value).toBe("9004");
  });

  it("an empty port warns on start without a call, and save shows the back end's text", async () => {
    const bridge = installPageBridge({ get_keyence_config: notConfigured, save_keyence_config: () => Promise.reject("Keyence port must be greater than 0") });
    const { alerts } = mountColumn();
    await settle();
    fireEvent.change(field("IP Address"), { target: { value: "172.16.1.50" } });
    fireEvent.change(screen.getByLabelText("Port"), { target: { value: "" } });
    fireEvent.click(screen.getByText("Start read test"));
    await settle();
    expect(alerts).toEqual([["warn", "Enter Keyence IP and Port first."]]);
    expect(bridge.count("start_keyence_scanner_listener")).toBe(0);
    fireEvent.click(screen.getByText("Save for this PC"));
    await settle();
    expect(bridge.calls.find((c) => c.cmd === "save_keyence_config")!.args).toEqual({ config: { ip: "172.16.1.50", port: 0 } });
    expect(alerts[1]).toEqual(["error", "Keyence port must be greater than 0"]);
    expect(bridge.count("restart_keyence_scanner_listener")).toBe(0);
  });

  it("save restarts the listener; a failed restart still shows configured", async () => {
    const bridge = installPageBridge({ get_keyence_config: notConfigured, restart_keyence_scanner_listener: () => Promise.reject("Keyence IP address is required") });
    const { alerts } = mountColumn();
    await settle();
    fireEvent.click(screen.getByText("Save for this PC"));
    await settle();
    expect(bridge.count("restart_keyence_scanner_listener")).toBe(1);
    expect(alerts).toEqual([["error", "Keyence IP address is required"]]);
    expect(screen.getByText("Configured for this PC (ST-0500).")).toBeTruthy();
  });

  it("listens while testing: heartbeats and blank lines add nothing, lines are cleaned, 20 newest kept", async () => {
    const bridge = installPageBridge({ get_keyence_config: notConfigured });
    mountColumn();
    await settle();
    await startTest(bridge);
    expect(screen.getByTestId("keyence-read-status").textContent).toBe("Listening for Keyence read…");
    for (const beat of ["heartbeat", "Heartbeat", "HEARTBEAT\r\n", "\r\n"]) bridge.emitEvent(QR_SCANNED, beat);
    expect(historyValues()).toEqual([]);
    bridge.emitEvent(QR_SCANNED, "AB\r\nC");
    expect(display()).toBe("ABC");
    expect(screen.getByTestId("keyence-read-status").textContent).toBe("Got barcode.");
    for (let i = 1; i <= 25; i++) bridge.emitEvent(QR_SCANNED, `SN${i}`);
    const values = historyValues();
    expect(values).toHaveLength(20);
    expect(values[0]).toBe("SN25");
    expect(values[19]).toBe("SN6");
    // Saving is refused while listening.
    expect((screen.getByText("Save for this PC").closest("button") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(screen.getByTestId("keyence-settings"));
    await settle();
    expect(bridge.count("save_keyence_config")).toBe(0);
    // Clear while listening keeps the status line.
    fireEvent.click(screen.getByText("Clear"));
    expect(historyValues()).toEqual([]);
    expect(screen.getByTestId("keyence-read-status").textContent).toBe("Got barcode.");
    fireEvent.click(screen.getByText("Stop read test"));
    await settle();
    expect(bridge.count("stop_keyence_scanner_listener")).toBe(1);
    expect(screen.getByTestId("keyence-read-status").textContent).toBe("Read test stopped.");
    bridge.emitEvent(QR_SCANNED, "AFTER");
    expect(historyValues()).toEqual([]);
  });

  it("Enter in the wedge field records without a test; Clear while idle empties the status", async () => {
    installPageBridge({ get_keyence_config: notConfigured });
    mountColumn();
    await settle();
    const wedge = screen.getByTestId("keyence-wedge");
    fireEvent.change(wedge, { target: { value: "  W-1\n" } });
    fireEvent.keyDown(wedge, { key: "Enter" });
    expect(historyValues()).toEqual(["W-1"]);
    expect(screen.getByTestId("keyence-read-status").textContent).toBe("Got barcode.");
    fireEvent.click(screen.getByText("Clear"));
    expect(screen.queryByTestId("keyence-read-status")).toBeNull();
  });

  it("closing the dialog while listening stops the listener and keeps the history; reopening reloads", async () => {
    let view = notConfigured;
    const bridge = installPageBridge({ get_keyence_config: () => view });
    const { reopen } = mountColumn();
    await settle();
    await startTest(bridge);
    bridge.emitEvent(QR_SCANNED, "KEEP");
    reopen(false);
    await settle();
    expect(bridge.count("stop_keyence_scanner_listener")).toBe(1);
    expect(screen.queryByTestId("keyence-read-status")).toBeNull();
    view = { pc_name: "ST-0500", is_configured: true, ip: "10.0.0.9", port: 9005 };
    reopen(true);
    await settle();
    expect(historyValues()).toEqual(["KEEP"]);
    expect(field("IP Address").value).toBe("10.0.0.9");
  });
});

describe("network helpers", () => {
  it.each([
    ["172.16.1.1", true], ["010.1.1.1", true], ["172.16.1", false], ["172.16.1.256", false], ["172.16.1.1.5", false], ["1.2.3.0001", false], ["1..2.3", false], ["+1.2.3.4", false],
  ])("parseIpv4 %j", (text, ok) => expect(parseIpv4(text) !== null).toBe(ok));

  it.each([
    ["172.16.1.1", 24], ["172.16.1.1/", null], ["172.16.1.1/0", null], ["172.16.1.1/33", null], ["172.16.1.1/024", null], ["172.16.1.1/8", 8], ["172.16.1.1/32", 32], ["1.2.3.4/8/x", 8],
  ])("parseIpv4Cidr %j", (text, prefix) => expect(parseIpv4Cidr(text)?.prefix ?? null).toBe(prefix));

  it("suggests and advises", () => {
    expect(suggestPcAddress("172.16.1.50")).toBe("172.16.1.1/24");
    expect(suggestPcAddress("172.16.1.1")).toBe("172.16.1.2/24");
    expect(suggestPcAddress("x")).toBe("");
    expect(addressAdvice("172.16.1.50/24", "172.16.1.50")?.key).toBe("netSameIp");
    expect(addressAdvice("172.16.2.1/24", "172.16.1.50")?.key).toBe("netDiffSubnet");
    expect(addressAdvice("172.16.2.1/16", "172.16.1.50")).toBeNull();
    expect(addressAdvice("1.2.3", "172.16.1.50")?.key).toBe("netInvalid");
    expect(addressAdvice("  ", "172.16.1.50")).toBeNull();
  });

  it("cleans scan lines and spots heartbeats", () => {
    expect(cleanScanLine(" A\r\nB \n")).toBe("AB");
    expect(isHeartbeat(cleanScanLine("heartBeat\r\n"))).toBe(true);
  });
});

const netStatus = (over: object = {}) => ({
  supported: true,
  netplan_file: "/etc/netplan/99-keyence-usb.yaml",
  netplan_file_exists: true,
  pkexec_available: true,
  interfaces: [
    { name: "enx1", mac: "00:e0:4c:68:00:01", is_usb: true, is_up: false, ipv4: [] },
    { name: "eth0", mac: "", is_usb: false, is_up: true, ipv4: ["192.168.1.20/24"] },
  ],
  ...over,
});

describe("KeyenceNetworkSection", () => {
  it("renders nothing where the back end reports no support", async () => {
    installPageBridge({ get_keyence_network_status: netStatus({ supported: false }) });
    renderPage(<KeyenceNetworkSection isOpen keyenceIp="172.16.1.50" HandleOpenLoader={() => {}} HandleOpenAlertDialog={() => {}} />);
    await settle();
    expect(screen.queryByTestId("keyence-network")).toBeNull();
  });

  it("fills the suggestion, applies on the chosen adapter and removes after confirming", async () => {
    const bridge = installPageBridge({ get_keyence_network_status: netStatus(), apply_keyence_netplan: "Applied.", remove_keyence_netplan: "Removed." });
    const alerts: [string, unknown][] = [];
    renderPage(<KeyenceNetworkSection isOpen keyenceIp="172.16.1.50" HandleOpenLoader={() => {}} HandleOpenAlertDialog={(k, m) => alerts.push([k, m])} />);
    await settle();
    expect(screen.getAllByText("enx1 [USB] - no link - no IP").length).toBeGreaterThan(0);
    expect(screen.getByText("MAC 00:e0:4c:68:00:01")).toBeTruthy();
    const address = screen.getByTestId("keyence-net-address") as HTMLInputElement;
    expect(address.value).toBe("172.16.1.1/24");
    fireEvent.change(address, { target: { value: "172.16.2.1/24" } });
    expect(screen.getByTestId("keyence-net-advice").textContent).toBe("PC IP is not in the same subnet as the Keyence IP (172.16.1.50). The scanner will not be reachable.");
    fireEvent.change(address, { target: { value: "" } });
    await settle();
    expect(address.value).toBe("172.16.1.1/24");
    fireEvent.click(screen.getByText("Apply IP (admin password)"));
    await settle();
    expect(bridge.calls.find((c) => c.cmd === "apply_keyence_netplan")!.args).toEqual({ interface: "enx1", address: "172.16.1.1/24" });
    expect(alerts).toEqual([["success", "Applied."]]);
    fireEvent.click(screen.getByText("Remove setting"));
    expect(screen.getByText("Remove /etc/netplan/99-keyence-usb.yaml and return the adapter to its default setting?")).toBeTruthy();
    fireEvent.click(screen.getAllByText("Remove setting")[0]);
    await settle();
    expect(bridge.count("remove_keyence_netplan")).toBe(1);
    expect(bridge.count("get_keyence_network_status")).toBe(3);
  });

  it("warns on a malformed address and sends nothing", async () => {
    const bridge = installPageBridge({ get_keyence_network_status: netStatus() });
    const alerts: [string, unknown][] = [];
    renderPage(<KeyenceNetworkSection isOpen keyenceIp="" HandleOpenLoader={() => {}} HandleOpenAlertDialog={(k, m) => alerts.push([k, m])} />);
    await settle();
    fireEvent.change(screen.getByTestId("keyence-net-address"), { target: { value: "1.2.3" } });
    fireEvent.click(screen.getByText("Apply IP (admin password)"));
    expect(alerts).toEqual([["warn", "Enter a valid IPv4 address with prefix, e.g. 172.16.1.1/24."]]);
    expect(bridge.count("apply_keyence_netplan")).toBe(0);
  });
});

describe("SerialAccessSection", () => {
  const serial = (over: object) => ({ supported: true, user: "op", group: "dialout", active: false, needs_relogin: false, pkexec_available: true, ...over });
  it.each([
    [{ active: true }, null],
    [{ supported: false }, null],
    [{ needs_relogin: true }, 'User "op" was added to group "dialout". Log out and log in again (or restart the PC) to use USB serial ports.'],
    [{}, 'Linux user "op" cannot open USB serial ports yet (not in group "dialout"). PLC / USB-serial scanners will fail until access is granted.'],
  ])("status %j", async (over, text) => {
    installPageBridge({ get_serial_access_status: serial(over) });
    renderPage(<SerialAccessSection isOpen HandleOpenLoader={() => {}} HandleOpenAlertDialog={() => {}} />);
    await settle();
    expect(screen.queryByTestId("serial-access")?.textContent?.includes(text ?? "") ?? null).toBe(text === null ? null : true);
  });

  it("grants and fetches the status again", async () => {
    const bridge = installPageBridge({ get_serial_access_status: serial({ pkexec_available: true }), grant_serial_access: "Added." });
    const alerts: [string, unknown][] = [];
    renderPage(<SerialAccessSection isOpen HandleOpenLoader={() => {}} HandleOpenAlertDialog={(k, m) => alerts.push([k, m])} />);
    await settle();
    fireEvent.click(screen.getByText("Grant USB port access (admin password)"));
    await settle();
    expect(alerts).toEqual([["success", "Added."]]);
    expect(bridge.count("get_serial_access_status")).toBe(2);
  });
});
