import { useEffect, useRef } from "react";

// Runs `load` each time `isOpen` turns true; the latest `load` is used.
export function useOnOpen(isOpen: boolean, load: () => void): void {
  const latest = useRef(load);
  latest.current = load;
  useEffect(() => {
    if (isOpen) latest.current();
  }, [isOpen]);
}
