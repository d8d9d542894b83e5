import { memo } from "react";
import { deferredPart, useDeferredPart } from "../widgets/deferredPart";

export const busyBackdropPart = deferredPart(() => import("./BusyBackdrop").then((m) => m.BusyBackdrop));

// Until its chunk is in, the overlay is an empty element that says whether it is open, as the
// closed backdrop does.
export const BusyOverlay = memo(function BusyOverlay({ open }: { open: boolean }) {
  const Backdrop = useDeferredPart(busyBackdropPart, open);
  return Backdrop ? <Backdrop open={open} /> : <div hidden data-testid="busy-overlay" data-open={open} />;
});
