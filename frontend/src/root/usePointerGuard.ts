import { useLayoutEffect } from "react";
import { DRAG_REGION_ATTRIBUTE } from "../shell/window";

// What the busy overlay catches of the operator's pointer; the keyboard is never caught.
const GUARDED = ["pointerdown", "pointerup", "mousedown", "mouseup", "click", "dblclick", "auxclick", "contextmenu", "wheel"];

// While `active`, the operator's pointer input misses the page as it misses it under the open
// overlay (a second click on Save starts no second save), except on the title bar, which sits
// above the overlay. Scripts' clicks reach the page, as they reach it under the overlay.
export function usePointerGuard(active: boolean): void {
  useLayoutEffect(() => {
    if (!active) return;
    const guard = (event: Event) => {
      if (!event.isTrusted) return;
      if (event.target instanceof Element && event.target.closest(`[${DRAG_REGION_ATTRIBUTE}]`)) return;
      event.stopPropagation();
      event.preventDefault();
    };
    const options = { capture: true, passive: false };
    for (const type of GUARDED) window.addEventListener(type, guard, options);
    return () => {
      for (const type of GUARDED) window.removeEventListener(type, guard, options);
    };
  }, [active]);
}
