import type { ReactNode } from "react";

export function SectionHeading({ icon, children }: { icon?: ReactNode; children: ReactNode }) {
  return (
    <h3 className="mb-2 flex items-center gap-2 text-[15px] font-bold text-gray-800">
      {icon}
      {children}
    </h3>
  );
}
