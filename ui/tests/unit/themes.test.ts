import { afterEach, describe, expect, test } from "vitest";
import {
  acceptTypedColor,
  applyStoredTheme,
  colorOnBlur,
  commitPaletteColor,
  darkColors,
  dimColor,
  dimGradient,
  loadCustomColors,
  selectTheme,
  THEMES,
  themeVariables,
} from "../../src/theme/themes";

afterEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("style");
});

const rootVar = (name: string) => document.documentElement.style.getPropertyValue(name);

describe("theme variables", () => {
  test.each([
    ["dark", ["#716AE7", "#121212", "#181818", "#EDEDED", "#94A3B8", "#27272A", "#27272A"]],
    ["default", ["#716AE7", "#FAFAFA", "#FCFCFC", "#38313D", "#4E4F51", "#FFFFFF", "#F8F8F8"]],
    ["light", ["#3882F6", "#FFFFFF", "#F3F4F6", "#1F172A", "#647488", "#FFFFFF", "#E5E7EB"]],
    ["purple", ["#CB84FC", "#0F0E1A", "#161425", "#E2E8F0", "#94A3B8", "#161848", "#312E81"]],
    ["ocean", ["#06B6D4", "#0C1222", "#0F172A", "#E2E8F0", "#64748B", "#1E293B", "#334155"]],
  ])("%s writes the ten variables", (id, [primary, bg, sidebar, text, secondary, card, border]) => {
    localStorage.setItem("vendelo_theme", id);
    applyStoredTheme();
    expect({
      "--color-primary": rootVar("--color-primary"),
      "--color-background": rootVar("--color-background"),
      "--color-sidebar": rootVar("--color-sidebar"),
      "--color-text": rootVar("--color-text"),
      "--color-text-secondary": rootVar("--color-text-secondary"),
      "--color-card": rootVar("--color-card"),
      "--color-border": rootVar("--color-border"),
      "--color-main-area": rootVar("--color-main-area"),
      "--color-text-muted": rootVar("--color-text-muted"),
      "--color-primary-light": rootVar("--color-primary-light"),
    }).toEqual({
      "--color-primary": primary,
      "--color-background": bg,
      "--color-sidebar": sidebar,
      "--color-text": text,
      "--color-text-secondary": secondary,
      "--color-card": card,
      "--color-border": border,
      "--color-main-area": bg,
      "--color-text-muted": secondary,
      "--color-primary-light": primary + "1A",
    });
  });

  test("six themes in all; custom defaults to the dark colours", () => {
    expect(THEMES.map((t) => t.id)).toEqual(["dark", "default", "light", "purple", "ocean", "custom"]);
    expect(Object.keys(themeVariables(darkColors()))).toHaveLength(10);
  });

  test.each([[null], ["neon"], ["Dark"], [""]])("stored theme %j counts as default", (raw) => {
    if (raw !== null) localStorage.setItem("vendelo_theme", raw);
    applyStoredTheme();
    expect(rootVar("--color-background")).toBe("#FAFAFA");
  });

  test("custom without colours shows dark; with colours shows them", () => {
    localStorage.setItem("vendelo_theme", "custom");
    applyStoredTheme();
    expect(rootVar("--color-background")).toBe("#121212");
    localStorage.setItem("vendelo_custom_colors", JSON.stringify({ ...darkColors(), primary: "#010203" }));
    applyStoredTheme();
    expect(rootVar("--color-primary")).toBe("#010203");
  });

  test("a stored palette member that is not a # colour reads as that member's default; the rest are kept", () => {
    const stored = {
      primary: "red",
      background: "#12345",
      sidebar: "url(x)",
      textColor: "#GGGGGG",
      textSecondary: "#1234567",
      cardBackground: 5,
      borderColor: "#abcdef",
    };
    localStorage.setItem("vendelo_custom_colors", JSON.stringify(stored));
    expect(loadCustomColors()).toEqual({ ...darkColors(), borderColor: "#abcdef" });
    localStorage.setItem("vendelo_theme", "custom");
    applyStoredTheme();
    expect(rootVar("--color-primary")).toBe("#716AE7");
    expect(rootVar("--color-primary-light")).toBe("#716AE71A");
  });

  test.each([["not json"], ["[]"], ["null"]])("stored palette %j counts as none", (raw) => {
    localStorage.setItem("vendelo_custom_colors", raw);
    expect(loadCustomColors()).toBeNull();
  });
});

describe("choosing a theme and editing the palette", () => {
  test("selecting applies and stores the id; custom uses the palette being edited", () => {
    selectTheme("ocean");
    expect(localStorage.getItem("vendelo_theme")).toBe("ocean");
    expect(rootVar("--color-primary")).toBe("#06B6D4");
    selectTheme("custom", { ...darkColors(), primary: "#ABCDEF" });
    expect(rootVar("--color-primary")).toBe("#ABCDEF");
  });

  test("a commit stores the whole palette, shown only while custom is selected", () => {
    selectTheme("ocean");
    const next = commitPaletteColor(darkColors(), "sidebar", "#111111", "ocean");
    expect(JSON.parse(localStorage.getItem("vendelo_custom_colors")!)).toEqual({ ...darkColors(), sidebar: "#111111" });
    expect(rootVar("--color-sidebar")).toBe("#0F172A");
    commitPaletteColor(next, "sidebar", "#222222", "custom");
    expect(rootVar("--color-sidebar")).toBe("#222222");
  });
});

describe("colour field text", () => {
  test.each([
    ["#6ae", "#6AE"],
    ["#", "#"],
    ["", "#"],
    ["#ABCDEF", "#ABCDEF"],
    ["6ae", null],
    ["#ABCDEFA", null],
    ["#GG", null],
  ])("typing %j gives %j", (typed, expected) => {
    expect(acceptTypedColor(typed)).toBe(expected);
  });

  test.each([
    ["#6AE", "#121212", { text: "#121212", commit: false }],
    ["#", "#121212", { text: "#121212", commit: false }],
    ["#abcdef", "#121212", { text: "#ABCDEF", commit: true }],
  ])("blur with %j after %j", (text, last, expected) => {
    expect(colorOnBlur(text, last)).toEqual(expected);
  });
});

describe("dimmed colours", () => {
  test.each([
    ["#ff0000", "#a31d1d"],
    ["#808080", "#606060"],
    ["#000000", "#000000"],
    ["#ffffff", "#bfbfbf"],
    ["#716ae7", "#463ebe"],
    ["#716AE7", "#463ebe"],
    ["#71", "#71"],
    ["red", "red"],
  ])("%s dims to %s", (color, expected) => {
    expect(dimColor(color)).toBe(expected);
  });
  test("a gradient keeps its order", () => {
    expect(dimGradient(["#ffffff", "#ff0000"])).toEqual(["#bfbfbf", "#a31d1d"]);
  });
});
