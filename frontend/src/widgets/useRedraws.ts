import { useLayoutEffect, useState } from "react";

// A controller's redraws as ordinary state updates, where useSyncExternalStore would force each
// one into its own render: a redraw after an await then lands in the same render as the shell's
// alert and overlay, so no frame falls between them, while an edit still redraws inside its event.
export function useRedraws(subscribe: (listener: () => void) => () => void, getVersion: () => number): void {
  const [, setVersion] = useState(getVersion);
  useLayoutEffect(() => {
    const update = () => setVersion(getVersion());
    update();
    return subscribe(update);
  }, [subscribe, getVersion]);
}
