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

// One value a controller holds, read again at each of its redraws: the component redraws only
// when that value changed (`read` keeps its identity).
export function useRedrawnValue<T>(subscribe: (listener: () => void) => () => void, read: () => T): T {
  const [value, setValue] = useState(read);
  useLayoutEffect(() => {
    const update = () => {
      const next = read();
      setValue(() => next);
    };
    update();
    return subscribe(update);
  }, [subscribe, read]);
  return value;
}
