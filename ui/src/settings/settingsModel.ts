// What the settings dialog starts from, what it lists and what Save sends.
import type { TextTable } from "../i18n/en";
import { isLanguageCode, type LanguageCode } from "../i18n/languages";
import type { LibrarySettings } from "../library/item";
import type { CustomCollection } from "../prefs/collections";
import type { ThemeColors } from "../theme/themes";

/** The library's settings as the dialog is given them. */
export interface DialogSettings {
  language: LanguageCode;
  autoDetect: boolean;
  defaultCollection: string;
  installerTheme: string;
  autoInstallUpdates: boolean;
  theme?: string;
}

/** Each absent value takes the default the dialog assumes; an unknown language reads as English. */
export function dialogSettings(s: LibrarySettings): DialogSettings {
  return {
    language: isLanguageCode(s.language) ? s.language : "en",
    autoDetect: s.autoDetect ?? false,
    defaultCollection: s.defaultCollection ?? "all",
    installerTheme: s.installerTheme ?? "standard",
    autoInstallUpdates: s.autoInstallUpdates ?? true,
    theme: s.theme,
  };
}

/** The choices that wait for Save, and the view preferences as the dialog opens. */
export interface DialogChoices {
  theme: string;
  palette: ThemeColors;
  installerTheme: string;
  defaultCollection: string;
  autoInstallUpdates: boolean;
  dimmed: boolean;
  paletteExpanded: boolean;
}

export function initialChoices(s: DialogSettings, storedPalette: ThemeColors | null, darkPalette: ThemeColors, dimmedStored: boolean): DialogChoices {
  const theme = s.theme || "default";
  return {
    theme,
    palette: storedPalette ?? darkPalette,
    installerTheme: s.installerTheme || "standard",
    defaultCollection: s.defaultCollection || "all",
    autoInstallUpdates: s.autoInstallUpdates,
    dimmed: dimmedStored,
    paletteExpanded: theme === "custom",
  };
}

/** The settings block Save writes; the version is the native side's to set. */
export function savePayload(language: LanguageCode, given: DialogSettings, c: DialogChoices) {
  return {
    language,
    autoDetect: given.autoDetect,
    defaultCollection: c.defaultCollection,
    installerTheme: c.installerTheme,
    theme: c.theme,
    autoInstallUpdates: c.autoInstallUpdates,
  };
}

const BUILT_IN_CHOICES = ["all", "games", "apps", "favorites"] as const;
type BuiltInChoice = (typeof BUILT_IN_CHOICES)[number];

export interface CollectionChoice {
  id: string;
  label: string;
  custom: boolean;
}

export function collectionChoices(t: TextTable, custom: CustomCollection[]): CollectionChoice[] {
  return [...BUILT_IN_CHOICES.map((id) => ({ id, label: t[id], custom: false })), ...custom.map((c) => ({ id: c.id, label: c.name, custom: true }))];
}

/** A built-in choice by its text, a custom collection by its name, anything else (a deleted collection) by its id. */
export function collectionLabel(t: TextTable, custom: CustomCollection[], id: string): string {
  if ((BUILT_IN_CHOICES as readonly string[]).includes(id)) return t[id as BuiltInChoice];
  return custom.find((c) => c.id === id)?.name ?? id;
}

export type TileId = "light" | "default" | "dark" | "purple" | "ocean" | "custom";

/** The tiles in order with the two colours each shows; the custom tile shows the palette being edited. */
export function themeTiles(palette: ThemeColors): { id: TileId; background: string; dot: string }[] {
  return [
    { id: "light", background: "#F3F4F6", dot: "#3882F6" },
    { id: "default", background: "#FAFAFA", dot: "#716AE7" },
    { id: "dark", background: "#121212", dot: "#716AE7" },
    { id: "purple", background: "#161425", dot: "#CB84FC" },
    { id: "ocean", background: "#0F172A", dot: "#06B6D4" },
    { id: "custom", background: palette.background, dot: palette.primary },
  ];
}
