export interface Language {
  code: LanguageCode;
  name: string;
  nativeName: string;
}

export type LanguageCode = "en" | "ru" | "es" | "pt" | "de" | "fr" | "pl" | "uk";

/** In the order the language picker lists them. */
export const LANGUAGES: Language[] = [
  { code: "en", name: "English", nativeName: "English" },
  { code: "ru", name: "Russian", nativeName: "Русский" },
  { code: "es", name: "Spanish", nativeName: "Español" },
  { code: "pt", name: "Portuguese (Brazil)", nativeName: "Português (Brasil)" },
  { code: "de", name: "German", nativeName: "Deutsch" },
  { code: "fr", name: "French", nativeName: "Français" },
  { code: "pl", name: "Polish", nativeName: "Polski" },
  { code: "uk", name: "Ukrainian", nativeName: "Українська" },
];

export const DEFAULT_LANGUAGE: LanguageCode = "en";

export function isLanguageCode(v: unknown): v is LanguageCode {
  return LANGUAGES.some((l) => l.code === v);
}
