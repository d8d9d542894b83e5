import type { ReactNode } from "react";

export function SettingsColumn({ children, widthClass = "w-64" }: { children: ReactNode; widthClass?: string }) {
  return <div className={`h-full shrink-0 overflow-y-auto overflow-x-hidden pr-1 ${widthClass}`}>{children}</div>;
}

export function SettingsDivider() {
  return <div className="mx-2 h-full w-0.5 shrink-0 bg-gray-200" role="separator" />;
}
