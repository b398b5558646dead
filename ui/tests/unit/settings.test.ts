import { describe, expect, test } from "vitest";
import { TABLES } from "../../src/i18n/tables";
import { en } from "../../src/i18n/en";
import { de } from "../../src/i18n/de";
import { deleteCall, deleteClick, listedItems } from "../../src/settings/appData";
import { customFolderTarget, textBeforeCustom } from "../../src/settings/customFolder";
import { exportArgs, packByline, packFileName, type PackManifest } from "../../src/settings/packs";
import { collectionChoices, collectionLabel, dialogSettings, initialChoices, savePayload, themeTiles } from "../../src/settings/settingsModel";
import { pathOps } from "../../src/platform/path";
import { darkColors, THEMES } from "../../src/theme/themes";
import type { Item } from "../../src/library/item";

describe("settings the dialog is given", () => {
  test.each([
    { stored: {}, want: { language: "en", autoDetect: false, defaultCollection: "all", installerTheme: "standard", autoInstallUpdates: true, theme: undefined } },
    {
      stored: { language: "uk", autoDetect: true, defaultCollection: "custom_3", installerTheme: "adaptive", autoInstallUpdates: false, theme: "ocean" },
      want: { language: "uk", autoDetect: true, defaultCollection: "custom_3", installerTheme: "adaptive", autoInstallUpdates: false, theme: "ocean" },
    },
    { stored: { language: "pt-BR" }, want: { language: "en" } },
    { stored: { language: "DE" }, want: { language: "en" } },
  ])("$stored", ({ stored, want }) => {
    expect(dialogSettings(stored)).toMatchObject(want);
  });

  test("the saved block carries the current language, the given autoDetect and the choices, never a version", () => {
    const given = dialogSettings({ language: "en", theme: "purple" });
    const choices = { ...initialChoices(given, null, darkColors(), false), defaultCollection: "games", autoInstallUpdates: false };
    expect(savePayload("pl", given, choices)).toStrictEqual({
      language: "pl",
      autoDetect: false,
      defaultCollection: "games",
      installerTheme: "standard",
      theme: "purple",
      autoInstallUpdates: false,
    });
  });
});

describe("the dialog's starting choices", () => {
  const stored = { ...darkColors(), primary: "#112233" };
  test.each([
    { theme: undefined, palette: null, want: { theme: "default", paletteExpanded: false, palette: darkColors() } },
    { theme: "", palette: null, want: { theme: "default", paletteExpanded: false } },
    { theme: "custom", palette: stored, want: { theme: "custom", paletteExpanded: true, palette: stored } },
    { theme: "ocean", palette: stored, want: { theme: "ocean", paletteExpanded: false } },
  ])("library theme $theme", ({ theme, palette, want }) => {
    expect(initialChoices(dialogSettings({ theme }), palette, darkColors(), true)).toMatchObject({ ...want, dimmed: true });
  });

  test("the tiles show fixed colours, the custom one the palette being edited", () => {
    const tiles = themeTiles({ ...darkColors(), background: "#010203", primary: "#0A0B0C" });
    expect(tiles.map((t) => t.id)).toEqual(["light", "default", "dark", "purple", "ocean", "custom"]);
    expect(tiles.at(-1)).toEqual({ id: "custom", background: "#010203", dot: "#0A0B0C" });
    // Every tile but custom names a theme the page can apply.
    for (const t of tiles.slice(0, -1)) expect(THEMES.some((x) => x.id === t.id)).toBe(true);
  });
});

describe("default collection", () => {
  const custom = [{ id: "custom_1", name: "Racers", items: [] }];
  test.each([
    { t: en, id: "all", want: "All" },
    { t: de, id: "favorites", want: de.favorites },
    { t: en, id: "custom_1", want: "Racers" },
    { t: en, id: "custom_9", want: "custom_9" },
    { t: en, id: "Games", want: "Games" },
  ])("$id reads $want", ({ t, id, want }) => {
    expect(collectionLabel(t, custom, id)).toBe(want);
  });

  test("built-in choices come first, then the custom collections", () => {
    expect(collectionChoices(en, custom).map((c) => [c.id, c.custom])).toEqual([
      ["all", false],
      ["games", false],
      ["apps", false],
      ["favorites", false],
      ["custom_1", true],
    ]);
  });
});

describe("app data", () => {
  const item = (over: Partial<Item>): Item => ({ id: "x", name: "X", type: "APP", gradient: ["#000000", "#ffffff"], installPath: "/x", ...over });

  test.each([
    { source: "catalog", want: { cmd: "set_item_hidden", args: { id: "x", hidden: true } } },
    { source: "", want: { cmd: "remove_item", args: { id: "x" } } },
    { source: "store", want: { cmd: "remove_item", args: { id: "x" } } },
    { source: undefined, want: { cmd: "remove_item", args: { id: "x" } } },
  ])("deleting an item of source $source", ({ source, want }) => {
    expect(deleteCall(item({ source }))).toEqual(want);
  });

  test.each([
    { awaiting: null, click: "a", want: { awaiting: "a", confirm: false } },
    { awaiting: "a", click: "b", want: { awaiting: "b", confirm: false } },
    { awaiting: "a", click: "a", want: { awaiting: "a", confirm: true } },
  ])("armed $awaiting, click $click", ({ awaiting, click, want }) => {
    expect(deleteClick(awaiting, click)).toEqual(want);
  });

  test("hidden items are not listed", () => {
    expect(listedItems([item({ id: "a" }), item({ id: "b", hidden: true }), item({ id: "c", hidden: false })]).map((i) => i.id)).toEqual(["a", "c"]);
  });
});

describe("custom folder links", () => {
  test.each([
    { sep: "/" as const, dir: "/home/u/custom", sub: "", want: "/home/u/custom" },
    { sep: "/" as const, dir: "/home/u/custom", sub: "apps", want: "/home/u/custom/apps" },
    { sep: "/" as const, dir: "/home/u/custom/", sub: "games", want: "/home/u/custom/games" },
    { sep: "\\" as const, dir: "C:\\Users\\u\\custom", sub: "apps", want: "C:\\Users\\u\\custom\\apps" },
    { sep: "\\" as const, dir: "C:\\Users\\u\\custom", sub: "", want: "C:\\Users\\u\\custom" },
  ])("$dir + $sub ($sep)", ({ sep, dir, sub, want }) => {
    expect(customFolderTarget(pathOps(sep), dir, sub)).toBe(want);
  });

  // The third quick-start step is cut where it first names custom/, so every language must name it.
  test.each(Object.entries(TABLES))("%s names custom/ in the third step", (_, t) => {
    expect(t.guideStep3).toContain("custom/");
    expect(textBeforeCustom(t.guideStep3).length).toBeLessThan(t.guideStep3.length);
  });
});

describe("packs", () => {
  const manifest: PackManifest = { version: "1.0.0", createdAt: "2026-03-14T09:26:53Z", counts: { items: 1, assets: 2, sounds: 3 } };
  const day = (d: Date) => d.toISOString().slice(0, 10);
  test.each([
    { m: manifest, want: "2026-03-14" },
    { m: { ...manifest, author: null }, want: "2026-03-14" },
    { m: { ...manifest, author: "" }, want: "2026-03-14" },
    { m: { ...manifest, author: "Ana" }, want: "by Ana • 2026-03-14" },
  ])("byline of author $m.author", ({ m, want }) => {
    expect(packByline(m, day)).toBe(want);
  });

  test.each([
    { path: "/home/u/neon.vdkit", want: "neon.vdkit" },
    { path: "C:\\Users\\u\\Packs\\neon.vdkit", want: "neon.vdkit" },
    { path: "neon.vdkit", want: "neon.vdkit" },
  ])("file name of $path", ({ path, want }) => {
    expect(packFileName(path)).toBe(want);
  });

  test.each([
    { author: "", description: "", want: { outputPath: "/p.vdkit" } },
    { author: "Ana", description: "", want: { outputPath: "/p.vdkit", author: "Ana" } },
    { author: "", description: "Neon", want: { outputPath: "/p.vdkit", description: "Neon" } },
    { author: " ", description: "Neon", want: { outputPath: "/p.vdkit", author: " ", description: "Neon" } },
  ])("export arguments for author '$author', description '$description'", ({ author, description, want }) => {
    const args = Object.fromEntries(Object.entries(exportArgs("/p.vdkit", author, description)).filter(([, v]) => v !== undefined));
    expect(args).toEqual(want);
  });
});
