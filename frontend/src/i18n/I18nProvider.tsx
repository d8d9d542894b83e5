import { createContext, useContext, type ReactNode } from "react";

// Placeholder of the language provider: English only, keys stand for themselves.
export interface I18nValue {
  locale: string;
  setLocale: (locale: string) => void;
  t: (key: string, params?: Record<string, string | number>) => string;
}

const fallback: I18nValue = { locale: "en", setLocale: () => {}, t: (key) => key };
const I18nContext = createContext<I18nValue>(fallback);

export function I18nProvider({ children }: { children: ReactNode }) {
  return <I18nContext.Provider value={fallback}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  return useContext(I18nContext);
}
