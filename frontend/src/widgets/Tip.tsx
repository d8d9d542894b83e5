import { memo, type ComponentType, type ReactElement, type ReactNode } from "react";
import { deferredPart, useDeferredPart } from "./deferredPart";

export interface TipProps {
  title: ReactNode;
  children: ReactElement;
}

export const tooltipPart = deferredPart(() => import("@mui/material/Tooltip").then((m) => m.default as unknown as ComponentType<TipProps>));

// A hover tip on an element of the first screen. The tooltip's code is not in the entry script:
// until it is in (moments after the first render), the element is shown without its tip.
export const Tip = memo(function Tip({ title, children }: TipProps) {
  const Tooltip = useDeferredPart(tooltipPart, true);
  return Tooltip ? <Tooltip title={title}>{children}</Tooltip> : children;
});
