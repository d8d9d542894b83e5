import { memo } from "react";
import { Backdrop, CircularProgress } from "@mui/material";

// The busy overlay's backdrop and spinner: in their own chunk, see BusyOverlay.
export const BusyBackdrop = memo(function BusyBackdrop({ open }: { open: boolean }) {
  return (
    <Backdrop open={open} sx={{ zIndex: 5000, backgroundColor: "rgba(0, 0, 0, 0.5)" }} data-testid="busy-overlay" data-open={open}>
      <CircularProgress sx={{ color: "#fff" }} />
    </Backdrop>
  );
});
