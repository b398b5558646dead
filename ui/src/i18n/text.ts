import { KEYS, readRaw, writeSafe } from "../prefs/storage";
import { DEFAULT_LANGUAGE, isLanguageCode, type LanguageCode } from "./languages";
import { TABLES } from "./tables";
import type { TextTable } from "./en";

/** Texts that components follow with more content on the same line. */
export const LEAD_IN_KEYS = [
  "guideHowAssetsLoadDesc",
  "guideAddingCustomDesc",
  "guideForApps",
  "guideForGames",
  "guideIcon",
  "guideLogo",
  "guideObject",
  "guideSoundsDesc",
  "commandPreview",
] as const;

export function storedLanguage(): LanguageCode {
  try {
    const v = readRaw(KEYS.language);
    return isLanguageCode(v) ? v : DEFAULT_LANGUAGE;
  } catch {
    return DEFAULT_LANGUAGE;
  }
}

export function storeLanguage(code: LanguageCode): void {
  writeSafe(KEYS.language, code);
}

export function tableFor(code: string): TextTable {
  return isLanguageCode(code) ? TABLES[code] : TABLES.en;
}

/** Replaces the first "{name}" with the name, taken literally. */
export function withName(text: string, name: string): string {
  return text.replace("{name}", () => name);
}
