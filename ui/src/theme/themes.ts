// Colour themes, the custom palette (vendelo_theme, vendelo_custom_colors) and how
// they become the document's colour variables.
import { KEYS, isPlainObject, readSafe, writeSafe } from "../prefs/storage";

export interface ThemeColors {
  primary: string;
  background: string;
  sidebar: string;
  textColor: string;
  textSecondary: string;
  cardBackground: string;
  borderColor: string;
}

export type ThemeId = "dark" | "default" | "light" | "purple" | "ocean" | "custom";

export interface Theme {
  id: ThemeId;
  name: string;
  colors: ThemeColors;
}

const DARK: ThemeColors = {
  primary: "#716AE7",
  background: "#121212",
  sidebar: "#181818",
  textColor: "#EDEDED",
  textSecondary: "#94A3B8",
  cardBackground: "#27272A",
  borderColor: "#27272A",
};

export const THEMES: Theme[] = [
  { id: "dark", name: "Dark", colors: DARK },
  {
    id: "default",
    name: "Default",
    colors: {
      primary: "#716AE7",
      background: "#FAFAFA",
      sidebar: "#FCFCFC",
      textColor: "#38313D",
      textSecondary: "#4E4F51",
      cardBackground: "#FFFFFF",
      borderColor: "#F8F8F8",
    },
  },
  {
    id: "light",
    name: "Light",
    colors: {
      primary: "#3882F6",
      background: "#FFFFFF",
      sidebar: "#F3F4F6",
      textColor: "#1F172A",
      textSecondary: "#647488",
      cardBackground: "#FFFFFF",
      borderColor: "#E5E7EB",
    },
  },
  {
    id: "purple",
    name: "Purple",
    colors: {
      primary: "#CB84FC",
      background: "#0F0E1A",
      sidebar: "#161425",
      textColor: "#E2E8F0",
      textSecondary: "#94A3B8",
      cardBackground: "#161848",
      borderColor: "#312E81",
    },
  },
  {
    id: "ocean",
    name: "Ocean",
    colors: {
      primary: "#06B6D4",
      background: "#0C1222",
      sidebar: "#0F172A",
      textColor: "#E2E8F0",
      textSecondary: "#64748B",
      cardBackground: "#1E293B",
      borderColor: "#334155",
    },
  },
  { id: "custom", name: "Custom", colors: DARK },
];

export const THEME_IDS: ThemeId[] = THEMES.map((t) => t.id);

export const COLOR_MEMBERS: (keyof ThemeColors)[] = ["primary", "background", "sidebar", "textColor", "textSecondary", "cardBackground", "borderColor"];

export function themeById(id: ThemeId): Theme {
  return THEMES.find((t) => t.id === id)!;
}

export function darkColors(): ThemeColors {
  return { ...DARK };
}

/** The ten root variables for a palette. */
export function themeVariables(c: ThemeColors): Record<string, string> {
  return {
    "--color-primary": c.primary,
    "--color-background": c.background,
    "--color-sidebar": c.sidebar,
    "--color-text": c.textColor,
    "--color-text-secondary": c.textSecondary,
    "--color-card": c.cardBackground,
    "--color-border": c.borderColor,
    "--color-main-area": c.background,
    "--color-text-muted": c.textSecondary,
    "--color-primary-light": c.primary + "1A",
  };
}

export function applyTheme(colors: ThemeColors, root: HTMLElement = document.documentElement): void {
  for (const [name, value] of Object.entries(themeVariables(colors))) {
    root.style.setProperty(name, value);
  }
}

export function loadThemeId(): ThemeId {
  const stored = readSafe(KEYS.theme);
  return THEME_IDS.includes(stored as ThemeId) ? (stored as ThemeId) : "default";
}

/** A complete colour: "#" and six hexadecimal digits. */
export function isHexColor(text: unknown): text is string {
  return typeof text === "string" && /^#[0-9A-F]{6}$/i.test(text);
}

/**
 * The stored custom palette, or null when none is stored or it does not read as one.
 * A member that is not a complete colour reads as that member's default, so a bad
 * value never reaches the document's colour variables.
 */
export function loadCustomColors(): ThemeColors | null {
  const raw = readSafe(KEYS.customColors);
  if (raw === null) return null;
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!isPlainObject(parsed)) return null;
    const out = darkColors();
    for (const member of COLOR_MEMBERS) {
      const v = parsed[member];
      if (isHexColor(v)) out[member] = v;
    }
    return out;
  } catch {
    return null;
  }
}

export function saveCustomColors(colors: ThemeColors): void {
  writeSafe(KEYS.customColors, JSON.stringify(colors));
}

/** Colours a theme id shows: for "custom" the stored palette, else the dark colours. */
export function colorsFor(id: ThemeId, customColors: ThemeColors | null = loadCustomColors()): ThemeColors {
  if (id === "custom") return customColors ?? darkColors();
  return themeById(id).colors;
}

export function applyStoredTheme(): void {
  applyTheme(colorsFor(loadThemeId()));
}

/** Selecting a theme applies it at once and stores the id. */
export function selectTheme(id: ThemeId, editedPalette?: ThemeColors): void {
  applyTheme(id === "custom" ? (editedPalette ?? loadCustomColors() ?? darkColors()) : themeById(id).colors);
  writeSafe(KEYS.theme, id);
}

/** Commits one palette colour: stored always, shown only while "custom" is selected. */
export function commitPaletteColor(palette: ThemeColors, member: keyof ThemeColors, value: string, selectedTheme: ThemeId): ThemeColors {
  const next = { ...palette, [member]: value };
  saveCustomColors(next);
  if (selectedTheme === "custom") applyTheme(next);
  return next;
}

// --- ColorField text rules ---

/** What a typed text becomes: the capitalised text when acceptable, "#" when emptied, else null (refused). */
export function acceptTypedColor(typed: string): string | null {
  if (typed === "") return "#";
  const upper = typed.toUpperCase();
  return /^#[0-9A-F]{0,6}$/.test(upper) ? upper : null;
}

/** On blur: a complete colour commits, anything else reverts to the last committed value. */
export function colorOnBlur(text: string, lastCommitted: string): { text: string; commit: boolean } {
  return isHexColor(text) ? { text: text.toUpperCase(), commit: true } : { text: lastCommitted, commit: false };
}

// --- Dimmed card gradients ---

function hue2rgb(p: number, q: number, t: number): number {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1 / 6) return p + (q - p) * 6 * t;
  if (t < 1 / 2) return q;
  if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
  return p;
}

/** A text that is not #rrggbb (the item editor accepts partial colours) comes back unchanged. */
export function dimColor(color: string): string {
  if (!isHexColor(color)) return color;
  const r = parseInt(color.slice(1, 3), 16) / 255;
  const g = parseInt(color.slice(3, 5), 16) / 255;
  const b = parseInt(color.slice(5, 7), 16) / 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === r) h = ((g - b) / d + (g < b ? 6 : 0)) / 6;
    else if (max === g) h = ((b - r) / d + 2) / 6;
    else h = ((r - g) / d + 4) / 6;
  }
  const l2 = Math.max(0, l * 0.75);
  const s2 = Math.max(0, s * 0.7);
  const q = l2 < 0.5 ? l2 * (1 + s2) : l2 + s2 - l2 * s2;
  const p = 2 * l2 - q;
  const hex = (x: number) =>
    Math.floor(x * 255 + 0.5)
      .toString(16)
      .padStart(2, "0");
  return "#" + hex(hue2rgb(p, q, h + 1 / 3)) + hex(hue2rgb(p, q, h)) + hex(hue2rgb(p, q, h - 1 / 3));
}

export function dimGradient(pair: [string, string]): [string, string] {
  return [dimColor(pair[0]), dimColor(pair[1])];
}
