import { shellBridge } from "./bridge";

// Resolves with the command's JSON answer; rejects with its error text.
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> | ArrayBuffer | Uint8Array = {}): Promise<T> {
  return (await shellBridge().invoke(cmd, args)) as T;
}

// The URL under which the page reads a local file through the shell's asset protocol.
export function convertFileSrc(path: string, protocol = "asset"): string {
  return shellBridge().convertFileSrc(path, protocol);
}
