import { en } from "./en";
import { th } from "./th";
import type { TextParams } from "./types";

export const LOCALE_STORAGE_KEY = "bryl.locale";

export const tables: Record<string, unknown> = { en, th };

function resolve(table: unknown, key: string): string | undefined {
  let node: unknown = table;
  for (const part of key.split(".")) {
    if (node === null || typeof node !== "object" || !Object.prototype.hasOwnProperty.call(node, part)) {
      return undefined;
    }
    node = (node as Record<string, unknown>)[part];
  }
  return typeof node === "string" ? node : undefined;
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

// One pass, so an inserted value is never scanned for placeholders again.
export function fillPlaceholders(text: string, params: TextParams): string {
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(params, name)) return whole;
    const value = params[name];
    return value === null || value === undefined ? whole : String(value);
  });
}

export function translate(locale: string, key: string, params?: TextParams): string {
  const text = resolve(tables[locale], key) ?? resolve(en, key) ?? key;
  return params ? fillPlaceholders(text, params) : text;
}

export function placeholdersOf(text: string): string[] {
  return [...text.matchAll(PLACEHOLDER)].map((m) => m[1]).sort();
}

export function readStoredLocale(): string {
  try {
    const stored = window.localStorage.getItem(LOCALE_STORAGE_KEY);
    return stored === "en" || stored === "th" ? stored : "en";
  } catch {
    return "en";
  }
}

export function storeLocale(locale: string): void {
  try {
    window.localStorage.setItem(LOCALE_STORAGE_KEY, locale);
  } catch {
    // The switch still takes effect; it is only not remembered.
  }
}
