import type { en } from "./en";

// Both tables have the shape of the English one: same sections, same keys.
export type TextTable = { [S in keyof typeof en]: { [K in keyof (typeof en)[S]]: string } };
export type Locale = "en" | "th";
export type TextParams = Record<string, string | number | null | undefined>;
