import { useMemo, useRef } from "react";
import type { AlertKind, HandleOpenAlertDialog, HandleOpenLoader } from "./types";

export interface PageShellProps {
  isDatabaseOnline: boolean;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

type Translate = (key: string, values?: Record<string, string | number>) => string;

// What a page's controller asks of the shell. The controller lives as long as the page, so each
// call reads the props and the language of the latest render.
export interface PageShell {
  isDatabaseOnline(): boolean;
  alert(kind: AlertKind, message: unknown): void;
  loader(on: boolean): void;
  t: Translate;
}

export function usePageShell(props: PageShellProps, t: Translate): PageShell {
  const latest = useRef({ props, t });
  latest.current = { props, t };
  return useMemo<PageShell>(
    () => ({
      isDatabaseOnline: () => latest.current.props.isDatabaseOnline,
      alert: (kind, message) => latest.current.props.HandleOpenAlertDialog(kind, message),
      loader: (on) => latest.current.props.HandleOpenLoader(on),
      t: (key, values) => latest.current.t(key, values),
    }),
    [],
  );
}
