import { useEffect, useState, type ComponentType } from "react";

// A component of the first screen that is not drawn at start (a closed dialog's motion, the idle
// busy overlay, a tooltip), kept out of the entry script: its chunk is fetched when first wanted
// or when `preload` runs after the first render, whichever comes first.
export interface DeferredPart<P> {
  preload: () => Promise<ComponentType<P>>;
  loaded: () => ComponentType<P> | null;
}

export function deferredPart<P>(load: () => Promise<ComponentType<P>>): DeferredPart<P> {
  let component: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const preload = () => {
    pending ??= load().then((c) => (component = c));
    return pending;
  };
  return { preload, loaded: () => component };
}

// The part's component once its chunk is in; asks for the chunk while `wanted` holds.
export function useDeferredPart<P>(part: DeferredPart<P>, wanted: boolean): ComponentType<P> | null {
  const [, setArrived] = useState(0);
  const component = part.loaded();
  useEffect(() => {
    if (!wanted || component) return;
    let alive = true;
    part.preload().then(
      () => alive && setArrived((n) => n + 1),
      (error) => console.error("Loading a part of the page failed:", error),
    );
    return () => {
      alive = false;
    };
  }, [part, wanted, component]);
  return component;
}
