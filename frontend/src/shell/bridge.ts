// The object the desktop shell installs in every page; the rest of the page reaches the back
// end only through the functions of this folder.
export interface ShellBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  transformCallback(callback: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  convertFileSrc(path: string, protocol?: string): string;
  readonly windowLabel: string;
}

declare global {
  interface Window {
    __BRYL__?: ShellBridge;
  }
}

export function shellBridge(): ShellBridge {
  const bridge = window.__BRYL__;
  if (!bridge) throw new Error("The desktop shell is not available");
  return bridge;
}
