import { createContext, useCallback, useMemo, useState, type ReactNode } from "react";
import { readStoredLocale, storeLocale, translate } from "./translate";
import type { TextParams } from "./types";

export interface I18nValue {
  locale: string;
  setLocale: (locale: string) => void;
  t: (key: string, params?: TextParams) => string;
}

export const I18nContext = createContext<I18nValue | null>(null);

export function I18nProvider({ children }: { children: ReactNode }) {
  const [locale, setLocaleState] = useState(readStoredLocale);
  const setLocale = useCallback((code: string) => {
    setLocaleState(code);
    storeLocale(code);
  }, []);
  const value = useMemo<I18nValue>(
    () => ({ locale, setLocale, t: (key, params) => translate(locale, key, params) }),
    [locale, setLocale],
  );
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}
