import { memo } from "react";
import { Backdrop, CircularProgress } from "@mui/material";

// The busy overlay's backdrop and spinner: in their own chunk, see BusyOverlay. `open` shows
// the dim, `busy` says whether a task runs.
export const BusyBackdrop = memo(function BusyBackdrop({ open, busy }: { open: boolean; busy: boolean }) {
  return (
    <Backdrop open={open} sx={{ zIndex: 5000, backgroundColor: "rgba(0, 0, 0, 0.5)" }} data-testid="busy-overlay" data-open={busy}>
      <CircularProgress sx={{ color: "#fff" }} />
    </Backdrop>
  );
});
