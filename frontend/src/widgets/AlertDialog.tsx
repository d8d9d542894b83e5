import { memo, useEffect, useRef, type ReactNode } from "react";
import { deferredPart, useDeferredPart } from "./deferredPart";

export type AlertVariant = "info" | "success" | "warning" | "error";

export interface AlertDialogProps {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  message?: unknown;
  variant?: AlertVariant;
  primaryText?: string;
  onPrimary?: () => void;
  secondaryText?: string;
  onSecondary?: () => void;
  disableBackdropClose?: boolean;
  preserveExternalFocus?: boolean;
  // Where the focus goes on opening; the exit question uses "secondary" (see AppRoot).
  initialFocus?: "primary" | "secondary";
}

// Text is always rendered as text (never as HTML); line feeds flow as spaces.
export function messageContent(message: unknown): ReactNode {
  if (message === null || message === undefined) return null;
  if (typeof message === "string") return message.replace(/[\r\n]+/g, " ");
  if (typeof message === "number" || typeof message === "boolean") return String(message);
  if (message instanceof Error) return message.message || String(message);
  if (typeof message === "object" && "$$typeof" in (message as object)) return message as ReactNode;
  if (typeof message === "object" && typeof (message as { message?: unknown }).message === "string") {
    return (message as { message: string }).message;
  }
  return String(message);
}

export const alertDialogPart = deferredPart(() => import("./AlertDialogView").then((m) => m.AlertDialogView));

// Closed, the dialog draws nothing; its motion and look come in with the first open, or earlier
// once the first screen has rendered.
export const AlertDialog = memo(function AlertDialog(props: AlertDialogProps) {
  const { open, onClose } = props;
  const View = useDeferredPart(alertDialogPart, open);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  // Heard here rather than in the view, so that an alert raised before the view's chunk is in
  // closes on Escape all the same.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  return View ? <View {...props} /> : null;
});
