import { act, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { I18nProvider } from "../i18n/I18nProvider";
import { installFakeBridge, type FakeBridge } from "../shell/testing";

export type Answer = (args: any) => unknown;

// A bridge that answers per command, can fail a command, and fires events by name.
export interface PageBridge extends FakeBridge {
  emitEvent(event: string, payload: unknown, windowTarget?: boolean): void;
  count(cmd: string): number;
}

export function installPageBridge(answers: Record<string, unknown | Answer> = {}): PageBridge {
  const defaults: Record<string, unknown> = {
    get_app_version: "0.3.3",
    check_db_status: false,
    check_share_status: null,
    is_keyence_connected: false,
    is_plc_connected: false,
    get_platform_info: { os: "windows", bartender_supported: true },
    "plugin:event|listen": 1,
  };
  const bridge = installFakeBridge((cmd, args) => {
    const answer = cmd in answers ? answers[cmd] : defaults[cmd] ?? null;
    return typeof answer === "function" ? (answer as Answer)(args) : answer;
  }) as PageBridge;
  bridge.emitEvent = (event, payload) => {
    for (const call of bridge.calls) {
      const args = call.args as { event?: string; handler?: number };
      if (call.cmd === "plugin:event|listen" && args.event === event && args.handler !== undefined) {
        act(() => bridge.fire(args.handler!, { event, id: 1, payload }));
      }
    }
  };
  bridge.count = (cmd) => bridge.calls.filter((c) => c.cmd === cmd).length;
  return bridge;
}

export function renderPage(ui: ReactElement) {
  return render(<I18nProvider>{ui}</I18nProvider>);
}

export const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));
