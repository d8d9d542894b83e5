import { memo, useCallback, useState } from "react";
import { Backdrop, CircularProgress } from "@mui/material";

// The busy overlay's backdrop and spinner: in their own chunk, see BusyOverlay. `open` shows
// the dim, `busy` says whether a task runs. The spinner is there only while the dim is shown
// or fades out: its endless animation would keep the page drawing frames under a hidden backdrop.
export const BusyBackdrop = memo(function BusyBackdrop({ open, busy }: { open: boolean; busy: boolean }) {
  const [spinning, setSpinning] = useState(open);
  if (open && !spinning) setSpinning(true);
  const HandleExited = useCallback(() => setSpinning(false), []);
  return (
    <Backdrop open={open} onExited={HandleExited} sx={{ zIndex: 5000, backgroundColor: "rgba(0, 0, 0, 0.5)" }} data-testid="busy-overlay" data-open={busy}>
      {spinning && <CircularProgress sx={{ color: "#fff" }} />}
    </Backdrop>
  );
});
