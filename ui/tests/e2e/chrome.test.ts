import { describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { finish, gridIds, openPage, useBrowserHarness } from "./support/harness";
import { openSettings, pickLanguage, showPalette } from "./support/settings";

const harness = useBrowserHarness();

const storedCollections = (page: Page) => page.evaluate(() => JSON.parse(localStorage.getItem("vendelo_collections") ?? "null"));

describe("title bar", () => {
  test("window buttons call minimize, toggle maximize and close; a press on the bar starts dragging", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    await page.getByRole("button", { name: "Minimize" }).click();
    await page.getByRole("button", { name: "Maximize" }).click();
    await page.getByRole("button", { name: "Close" }).click();
    expect((await o.state()).ops).toEqual(["minimize", "toggleMaximize", "close"]);
    await page.getByText("Vendelo", { exact: true }).click();
    expect((await o.state()).ops.slice(3)).toEqual(["startDragging"]);
    await page.getByTestId("titlebar").dblclick({ position: { x: 600, y: 10 } });
    expect((await o.state()).ops).toContain("toggleMaximize");
    await finish(o);
  });

  test("the search button toggles the search bar; closing it empties the search", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1", "a1"]);
    await page.getByRole("button", { name: "Search" }).click();
    expect(await page.getByTestId("search").evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await page.getByTestId("search").getAttribute("placeholder")).toBe("Search games and apps...");
    await page.getByTestId("search").fill("paint");
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["a1"]);
    expect(await gridIds(page, "games_all")).toEqual([]);
    expect(await page.locator('[data-grid-key="games_all"]').getByText("No games or apps installed yet. Visit the Store!").count()).toBe(1);
    await page.getByRole("button", { name: "Search" }).click();
    expect(await page.getByTestId("search").count()).toBe(0);
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1", "a1"]);
    // The bar's own cross closes and empties it too.
    await page.getByRole("button", { name: "Search" }).click();
    expect(await page.getByTestId("search").inputValue()).toBe("");
    await page.getByTestId("search").fill("star");
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1"]);
    await page.getByTestId("search-close").click();
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1", "a1"]);
    await finish(o);
  });

  test("the installer's close closes its window, and it never asks to minimize", async () => {
    const o = await openPage(harness.browser, harness.url, { path: "/?view=installer" });
    await o.page.getByRole("button", { name: "Close" }).click();
    expect((await o.state()).ops).toEqual(["close"]);
    await finish(o);
  });
});

describe("language", () => {
  test("switching applies at once, is stored, and a newly opened installer window starts in it", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page, context } = o;
    await openSettings(page);
    await pickLanguage(page, "de");
    await expect.poll(() => page.getByTestId("menu-library").textContent()).toBe("Bibliothek");
    expect(await page.evaluate(() => localStorage.getItem("vendelo_language"))).toBe("de");
    await page.reload();
    await expect.poll(() => page.getByTestId("menu-library").textContent()).toBe("Bibliothek");
    const installer = await openPage(harness.browser, harness.url, { path: "/?view=installer", context });
    await installer.page.getByText("Assets werden geladen...").waitFor();
    await context.close();
  });

  test.each([["pt-BR"], ["EN"], ["xx"]])("a stored %s starts in English", async (stored) => {
    const o = await openPage(harness.browser, harness.url, { storage: { vendelo_language: stored } });
    await expect.poll(() => o.page.getByTestId("menu-library").textContent()).toBe("Library");
    await finish(o);
  });
});

describe("themes", () => {
  const rootVar = (page: Page, name: string) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);
  // Key by key over the selected text, as a user types: fill() clears first, and the
  // field's kept "#" can land between the clearing and the inserted text.
  const typeColour = async (field: Locator, text: string) => {
    await field.click();
    await field.press("ControlOrMeta+a");
    await field.pressSequentially(text);
  };

  test("the stored theme is applied before drawing; switching applies and stores", async () => {
    const o = await openPage(harness.browser, harness.url, { storage: { vendelo_theme: "purple" } });
    const { page } = o;
    expect(await rootVar(page, "--color-primary")).toBe("#CB84FC");
    await openSettings(page);
    await page.getByTestId("theme-ocean").click();
    await expect.poll(() => rootVar(page, "--color-primary")).toBe("#06B6D4");
    await expect.poll(() => rootVar(page, "--color-primary-light")).toBe("#06B6D41A");
    await expect.poll(() => page.evaluate(() => localStorage.getItem("vendelo_theme"))).toBe("ocean");
    // The sidebar really paints with the variable (after its colour transition's first frame).
    await expect.poll(() => page.getByTestId("sidebar").evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgb(15, 23, 42)");
    await finish(o);
  });

  test("a preset from the shell is stored before the theme and language are read", async () => {
    const o = await openPage(harness.browser, harness.url, { preset: { vendelo_theme: "light", vendelo_language: "fr" } });
    expect(await rootVar(o.page, "--color-primary")).toBe("#3882F6");
    await expect.poll(() => o.page.getByTestId("menu-library").textContent()).toBe("Bibliothèque");
    await finish(o);
  });

  test("custom without a stored palette shows the dark colours", async () => {
    const o = await openPage(harness.browser, harness.url, { storage: { vendelo_theme: "custom" } });
    expect(await rootVar(o.page, "--color-background")).toBe("#121212");
    await finish(o);
  });

  test("palette edits are stored at once but shown only when custom is selected", async () => {
    const o = await openPage(harness.browser, harness.url, { storage: { vendelo_theme: "ocean" } });
    const { page } = o;
    await openSettings(page);
    await showPalette(page);
    const field = page.getByTestId("color-primary").locator("input[type=text]");
    await typeColour(field, "#123456");
    await field.blur();
    const storedPrimary = async () => JSON.parse((await page.evaluate(() => localStorage.getItem("vendelo_custom_colors"))) ?? "{}").primary;
    await expect.poll(storedPrimary).toBe("#123456");
    expect(await rootVar(page, "--color-primary")).toBe("#06B6D4");
    await page.getByTestId("theme-custom").click();
    await expect.poll(() => rootVar(page, "--color-primary")).toBe("#123456");
    await typeColour(field, "#abcdef");
    await field.blur();
    await expect.poll(() => rootVar(page, "--color-primary")).toBe("#ABCDEF");
    // The native chooser commits at once.
    await page.getByTestId("color-background").locator("input[type=color]").fill("#204060");
    await expect.poll(() => rootVar(page, "--color-background")).toBe("#204060");
    await expect.poll(() => page.getByTestId("color-background").locator("input[type=text]").inputValue()).toBe("#204060");
    await finish(o);
  });

  test("a shortened colour reverts on blur and the # cannot be deleted", async () => {
    const o = await openPage(harness.browser, harness.url);
    await openSettings(o.page);
    await showPalette(o.page);
    const field = o.page.getByTestId("color-background").locator("input[type=text]");
    await typeColour(field, "#6ae");
    await expect.poll(() => field.inputValue()).toBe("#6AE");
    await field.blur();
    await expect.poll(() => field.inputValue()).toBe("#121212");
    await field.click();
    await field.press("End");
    for (let i = 0; i < 7; i++) await field.press("Backspace");
    await expect.poll(() => field.inputValue()).toBe("#");
    await field.press("Backspace");
    await expect.poll(() => field.inputValue()).toBe("#");
    await field.press("z");
    await expect.poll(() => field.inputValue()).toBe("#");
    expect(await o.page.evaluate(() => localStorage.getItem("vendelo_custom_colors"))).toBeNull();
    await finish(o);
  });
});

describe("collections", () => {
  test("create with the plus button, rename and delete through the context menu", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    await page.getByTestId("collection-add").click();
    const input = page.getByPlaceholder("Collection name");
    await input.waitFor();
    await expect.poll(() => input.evaluate((e) => e === document.activeElement)).toBe(true);
    const create = page.getByRole("dialog").getByRole("button", { name: "Create", exact: true });
    expect(await create.isDisabled()).toBe(true);
    await input.fill("   ");
    expect(await create.isDisabled()).toBe(true);
    await input.fill("  Shooters ");
    await input.press("Enter");
    const row = page.getByRole("button", { name: "Shooters" });
    await row.waitFor();
    const state = await storedCollections(page);
    expect(state.customCollections).toHaveLength(1);
    const c = state.customCollections[0];
    expect(c).toMatchObject({ name: "Shooters", items: [], showAllGrid: true, showRecentAll: false, showGamesGrid: false });
    expect(c.id).toMatch(/^custom_\d+$/);
    // A new collection is not selected.
    expect(await page.getByTestId("main-area").getAttribute("data-active-collection")).toBe("all");

    await row.click({ button: "right" });
    await page.getByRole("menuitem", { name: "Rename Collection" }).click();
    const renameInput = page.getByPlaceholder("Collection name");
    await expect.poll(() => renameInput.inputValue()).toBe("Shooters");
    await renameInput.fill("Racers");
    await page.getByRole("dialog").getByRole("button", { name: "Save" }).click();
    await page.getByRole("button", { name: "Racers" }).waitFor();
    expect((await storedCollections(page)).customCollections[0].name).toBe("Racers");

    await page.getByRole("button", { name: "Racers" }).click();
    expect(await page.getByTestId("main-area").getAttribute("data-active-collection")).toBe(c.id);
    await page.getByRole("button", { name: "Racers" }).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Delete Collection" }).click();
    await page.getByText("Are you sure you want to delete this collection? Items will remain in the library.").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Delete", exact: true }).click();
    await expect.poll(async () => (await storedCollections(page)).customCollections.length).toBe(0);
    expect(await page.getByTestId("main-area").getAttribute("data-active-collection")).toBe("all");
    await finish(o);
  });

  test("built-in and custom collections select their items", async () => {
    const stored = JSON.stringify({ customCollections: [{ id: "custom_7", name: "Tools", items: ["a1", "missing"] }] });
    const o = await openPage(harness.browser, harness.url, { storage: { vendelo_collections: stored } });
    const { page } = o;
    const sections = () => page.locator("[data-testid=library-grid]").evaluateAll((g) => g.map((e) => e.getAttribute("data-grid-key")));
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1", "a1"]);
    expect(await sections()).toEqual(["apps_all", "games_all", "all_all"]);
    await page.getByTestId("collection-games").click();
    await expect.poll(sections).toEqual(["games_games"]);
    expect(await gridIds(page, "games_games")).toEqual(["g1"]);
    await page.getByTestId("collection-apps").click();
    await expect.poll(sections).toEqual(["apps_apps"]);
    expect(await gridIds(page, "apps_apps")).toEqual(["a1"]);
    await page.getByRole("button", { name: "Tools" }).click();
    await expect.poll(sections).toEqual(["all_custom_7"]);
    expect(await gridIds(page, "all_custom_7")).toEqual(["a1"]);
    expect(await page.locator('[data-grid-key="all_custom_7"] h2').textContent()).toBe("Tools");
    expect(await page.getByTestId("collection-custom_7").getAttribute("data-active")).toBe("true");
    await finish(o);
  });

  test("the hover X opens the delete dialog; Escape closes it and keeps the collection", async () => {
    const stored = JSON.stringify({ customCollections: [{ id: "custom_1", name: "Keep", items: [] }], extra: { a: 1 } });
    const o = await openPage(harness.browser, harness.url, { storage: { vendelo_collections: stored } });
    const { page } = o;
    await page.getByRole("button", { name: "Keep" }).hover();
    await page.getByTestId("collection-delete-custom_1").click();
    await page.getByRole("dialog").waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    expect((await storedCollections(page)).customCollections).toHaveLength(1);
    await finish(o);
  });

  test("a right click on a built-in opens no menu and no web view menu; the empty area offers create", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    const prevented = await page.getByTestId("collection-games").evaluate((el) => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 50, clientY: 300 });
      el.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(prevented).toBe(true);
    expect(await page.getByTestId("collection-menu").count()).toBe(0);

    const box = (await page.getByTestId("collections-section").boundingBox())!;
    await page.mouse.click(box.x + 100, box.y + box.height - 10, { button: "right" });
    await page.getByRole("menuitem", { name: "Create Collection" }).click();
    await page.getByRole("dialog").getByText("Create Collection").waitFor();
    await page.keyboard.press("Escape");
    await finish(o);
  });

  test("the context menu opens at the pointer; opened at the bottom-right corner it stays inside the window; Escape closes it", async () => {
    // A small window, so that the section's bottom-right corner is near the window's on both axes.
    const width = 420;
    const height = 560;
    const o = await openPage(harness.browser, harness.url, { viewport: { width, height } });
    const { page } = o;
    const section = (await page.getByTestId("collections-section").boundingBox())!;
    const menu = page.getByTestId("collection-menu");

    // With room around it, the menu's top-left corner is the pointer (on the section's heading).
    await page.mouse.click(section.x + 20, section.y + 8, { button: "right" });
    const free = (await menu.boundingBox())!;
    expect([free.x, free.y]).toEqual([section.x + 20, section.y + 8]);
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });

    const x = section.x + section.width - 1;
    const y = section.y + section.height - 1;
    // Placed at the pointer, the menu would leave the window on the right and sit too low.
    expect(x + 200).toBeGreaterThan(width - 8);
    expect(y).toBeGreaterThan(height - 160);
    await page.mouse.click(x, y, { button: "right" });
    const box = (await menu.boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.x + box.width).toBeLessThanOrEqual(width - 8);
    expect(box.y).toBeLessThanOrEqual(height - 160);
    expect(box.y + box.height).toBeLessThanOrEqual(height);
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    await finish(o);
  });
});
