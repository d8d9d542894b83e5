import { memo, useLayoutEffect, useState } from "react";
import type { BusyState } from "./busyState";
import { deferredPart, useDeferredPart } from "../widgets/deferredPart";
import { useHeldFor } from "./useHeldFor";
import { usePointerGuard } from "./usePointerGuard";

export const busyBackdropPart = deferredPart(() => import("./BusyBackdrop").then((m) => m.BusyBackdrop));

// A call that answers sooner shows no dim: drawing and fading it in would take the frames that
// hold up the answer, for a flash the operator hardly sees. Until then the pointer is caught
// as the overlay catches it, and `data-open` says busy from the start.
export const BUSY_DIM_AFTER_MS = 150;

// Until its chunk is in, the overlay is an empty element that says whether it is open, as the
// closed backdrop does.
export const BusyOverlay = memo(function BusyOverlay({ open }: { open: boolean }) {
  const dimmed = useHeldFor(open, BUSY_DIM_AFTER_MS);
  usePointerGuard(open && !dimmed);
  const Backdrop = useDeferredPart(busyBackdropPart, open);
  return Backdrop ? <Backdrop open={dimmed} busy={open} /> : <div hidden data-testid="busy-overlay" data-open={open} />;
});

// The overlay of the root's busy state. Its updates are state updates, so a task's end is drawn in
// the same render as the page's last redraw and alert.
export const BusyOverlayOf = memo(function BusyOverlayOf({ state }: { state: BusyState }) {
  const [open, setOpen] = useState(state.get);
  useLayoutEffect(() => {
    setOpen(state.get());
    return state.subscribe(setOpen);
  }, [state]);
  return <BusyOverlay open={open} />;
});
