import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { LANGUAGES, type Language, type LanguageCode } from "./languages";
import { storedLanguage, storeLanguage, tableFor } from "./text";
import type { TextTable } from "./en";

export interface LanguageContextValue {
  language: LanguageCode;
  t: TextTable;
  setLanguage: (code: LanguageCode) => void;
  languages: Language[];
}

const LanguageContext = createContext<LanguageContextValue | null>(null);

export function LanguageProvider({ children }: { children: ReactNode }) {
  const [language, setCurrent] = useState<LanguageCode>(storedLanguage);
  const setLanguage = useCallback((code: LanguageCode) => {
    setCurrent(code);
    storeLanguage(code);
  }, []);
  const value = useMemo(() => ({ language, t: tableFor(language), setLanguage, languages: LANGUAGES }), [language, setLanguage]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageContextValue {
  const value = useContext(LanguageContext);
  if (!value) throw new Error("useLanguage must be used within a LanguageProvider");
  return value;
}
