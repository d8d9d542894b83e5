import { memo } from "react";
import { Backdrop, CircularProgress } from "@mui/material";

export const BusyOverlay = memo(function BusyOverlay({ open }: { open: boolean }) {
  return (
    <Backdrop open={open} sx={{ zIndex: 5000, backgroundColor: "rgba(0, 0, 0, 0.5)" }} data-testid="busy-overlay" data-open={open}>
      <CircularProgress sx={{ color: "#fff" }} />
    </Backdrop>
  );
});
