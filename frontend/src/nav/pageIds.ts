export const PAGE_IDS = [
  "0390 : Prepare 2D",
  "0390 : Prepare 2D (Next)",
  "0400 : Oven",
  "0500 : 2D Scan",
  "0610 : MBB",
] as const;

export interface HomeMenuItem {
  id: number;
  code: string;
  routeLabel: string;
  x: number;
  y: number;
  nameKey: string;
}

export const HomeMenuItems: HomeMenuItem[] = [
  { id: 1, code: "0390", routeLabel: "Prepare 2D", x: -350, y: -200, nameKey: "nav.prepare2d" },
  { id: 2, code: "0400", routeLabel: "Oven", x: 350, y: -200, nameKey: "nav.oven" },
  { id: 3, code: "0500", routeLabel: "2D Scan", x: -350, y: 200, nameKey: "nav.scan2d" },
  { id: 4, code: "0610", routeLabel: "MBB", x: 350, y: 200, nameKey: "nav.mbb" },
];

export const pageIdOf = (item: HomeMenuItem) => `${item.code} : ${item.routeLabel}`;

export function isPageId(value: unknown): value is string {
  return typeof value === "string" && (PAGE_IDS as readonly string[]).includes(value);
}

// The page switch's rule for a value that is not a page id: one step back.
export function backTarget(current: string): string {
  return current === "0390 : Prepare 2D (Next)" ? "0390 : Prepare 2D" : "";
}

export function pageNameKey(id: string): string | null {
  for (const code of ["0390", "0400", "0500", "0610"]) if (id.startsWith(code)) return `nav.page${code}`;
  return null;
}
