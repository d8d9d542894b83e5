// IPv4 helpers of the Linux network section: advice on the page only; the back end checks again.

export function parseIpv4(text: string): number | null {
  const parts = text.trim().split(".");
  if (parts.length !== 4) return null;
  let value = 0;
  for (const part of parts) {
    if (!/^[0-9]{1,3}$/.test(part)) return null;
    const n = Number(part);
    if (n > 255) return null;
    value = value * 256 + n;
  }
  return value;
}

export function parseIpv4Cidr(text: string): { ip: number; prefix: number } | null {
  const parts = text.trim().split("/");
  const ip = parseIpv4(parts[0]);
  if (ip === null) return null;
  const prefixText = parts.length > 1 ? parts[1].trim() : "24";
  if (!/^[0-9]{1,2}$/.test(prefixText)) return null;
  const prefix = Number(prefixText);
  if (prefix < 1 || prefix > 32) return null;
  return { ip, prefix };
}

export function isSameSubnet(a: number, b: number, prefix: number): boolean {
  const block = 2 ** (32 - prefix);
  return Math.floor(a / block) === Math.floor(b / block);
}

export function suggestPcAddress(scannerIp: string): string {
  if (parseIpv4(scannerIp) === null) return "";
  const parts = scannerIp.trim().split(".");
  return `${parts.slice(0, 3).join(".")}.${parts[3] === "1" ? "2" : "1"}/24`;
}

// The advice under the address field, as a text key and its placeholder, or none.
export function addressAdvice(address: string, scannerIp: string): { key: "netInvalid" | "netSameIp" | "netDiffSubnet"; ip?: string } | null {
  if (address.trim() === "") return null;
  const cidr = parseIpv4Cidr(address);
  if (!cidr) return { key: "netInvalid" };
  const scanner = parseIpv4(scannerIp);
  if (scanner === null) return null;
  if (cidr.ip === scanner) return { key: "netSameIp", ip: scannerIp.trim() };
  if (!isSameSubnet(scanner, cidr.ip, cidr.prefix)) return { key: "netDiffSubnet", ip: scannerIp.trim() };
  return null;
}
