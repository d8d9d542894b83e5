import type { ShellBridge } from "./bridge";

// A stand-in bridge for page tests: records every call and answers from a table.
export interface FakeBridge extends ShellBridge {
  calls: { cmd: string; args: unknown }[];
  callbacks: Map<number, (message: unknown) => void>;
  fire(handlerId: number, message: unknown): void;
}

export function installFakeBridge(
  answer: (cmd: string, args: any) => unknown | Promise<unknown> = () => null,
): FakeBridge {
  let next = 1;
  const bridge: FakeBridge = {
    windowLabel: "main",
    calls: [],
    callbacks: new Map(),
    invoke(cmd, args) {
      bridge.calls.push({ cmd, args });
      try {
        return Promise.resolve(answer(cmd, args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    transformCallback(callback) {
      const id = next++;
      bridge.callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) {
      bridge.callbacks.delete(id);
    },
    convertFileSrc(path, protocol = "asset") {
      return `${protocol}://localhost/${encodeURIComponent(path)}`;
    },
    fire(handlerId, message) {
      bridge.callbacks.get(handlerId)?.(message);
    },
  };
  window.__BRYL__ = bridge;
  return bridge;
}
