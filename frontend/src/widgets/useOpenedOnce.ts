import { useState } from "react";

// True from the first time `isOpen` is true on: a dialog built then and kept afterwards behaves as
// one kept mounted from the start, without its code and DOM before anyone opens it.
export function useOpenedOnce(isOpen: boolean): boolean {
  const [opened, setOpened] = useState(isOpen);
  if (isOpen && !opened) setOpened(true);
  return opened || isOpen;
}
