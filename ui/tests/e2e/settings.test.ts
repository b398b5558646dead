import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, openPage, useBrowserHarness } from "./support/harness";
import { libItem, library } from "./support/library";
import { consoleErrors, openSettings, pickLanguage, settle } from "./support/settings";

const harness = useBrowserHarness();

const rootVar = (page: Page, name: string) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);
const pressed = (page: Page, testId: string) => page.getByTestId(testId).getAttribute("aria-pressed");
const switchOn = (page: Page, testId: string) => page.getByTestId(testId).getAttribute("aria-checked");
const fieldText = (page: Page) => page.getByTestId("default-collection-field").textContent();

async function chooseCollection(page: Page, id: string): Promise<void> {
  await page.getByTestId("default-collection-field").click();
  await page.getByTestId("default-collection-" + id).click();
}

const ITEMS = [libItem("g1", "Star Rally", "GAME"), libItem("a1", "Paint Box", "APP")];

describe("settings dialog", () => {
  test("Cancel drops the waiting choices but keeps the language and theme; reopening marks the library's theme", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library(ITEMS) });
    const { page } = o;
    await openSettings(page);
    await chooseCollection(page, "games");
    await page.getByTestId("installer-theme-adaptive").click();
    await page.getByTestId("auto-install-switch").click();
    await page.getByTestId("auto-install-switch").press("Space");
    await page.getByTestId("auto-install-switch").press("Enter");
    expect(await switchOn(page, "auto-install-switch")).toBe("false");
    await pickLanguage(page, "de");
    await page.getByTestId("theme-ocean").click();
    expect(await fieldText(page)).toBe("Spiele");
    await page.getByTestId("settings-cancel").click();
    await page.getByTestId("settings-dialog").waitFor({ state: "detached" });

    await openSettings(page);
    expect(await fieldText(page)).toBe("Alle");
    expect(await pressed(page, "installer-theme-standard")).toBe("true");
    expect(await switchOn(page, "auto-install-switch")).toBe("true");
    expect(await page.getByTestId("language-field").textContent()).toContain("Deutsch (German)");
    expect(await rootVar(page, "--color-primary")).toBe("#06B6D4");
    expect(await page.evaluate(() => localStorage.getItem("vendelo_theme"))).toBe("ocean");
    expect(await pressed(page, "theme-default")).toBe("true");
    expect(await pressed(page, "theme-ocean")).toBe("false");
    expect(await o.calls("save_settings")).toEqual([]);
    await finish(o);
  });

  test("Save sends the settings block, then the library reloads and shows the new default collection", async () => {
    const settings = { language: "en", defaultCollection: "all", installerTheme: "standard", theme: "purple", autoInstallUpdates: true };
    const o = await openPage(harness.browser, harness.url, { library: { items: ITEMS, settings } });
    const { page } = o;
    await expect.poll(async () => (await o.calls("get_library")).length).toBeGreaterThanOrEqual(2);
    const loads = (await o.calls("get_library")).length;
    await openSettings(page);
    await pickLanguage(page, "fr");
    await chooseCollection(page, "apps");
    await page.getByTestId("installer-theme-adaptive").click();
    await page.getByTestId("auto-install-switch").click();
    await page.getByTestId("settings-save").click();
    await page.getByTestId("settings-dialog").waitFor({ state: "detached" });
    // autoDetect was absent, so false; the version is left to the native side.
    expect(await o.calls("save_settings")).toEqual([
      { settings: { language: "fr", autoDetect: false, defaultCollection: "apps", installerTheme: "adaptive", theme: "purple", autoInstallUpdates: false } },
    ]);
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(loads + 1);
    await expect.poll(() => page.getByTestId("main-area").getAttribute("data-active-collection")).toBe("apps");
    await finish(o);
  });

  test("Save is sent once however often it is pressed; a failure keeps the dialog open with its choices", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { save_settings: { pending: true } } });
    const { page } = o;
    const errors = consoleErrors(page);
    await openSettings(page);
    await page.getByTestId("installer-theme-adaptive").click();
    const save = page.getByTestId("settings-save");
    await save.dblclick();
    await save.click({ force: true });
    expect(await save.textContent()).toBe("...");
    expect(await save.isDisabled()).toBe(true);
    expect(await o.calls("save_settings")).toHaveLength(1);
    await settle(page, "save_settings", { error: "cannot write data.velk: disk full" });
    await expect.poll(() => save.textContent()).toBe("Save");
    expect(errors.some((e) => e.includes("Save settings failed:") && e.includes("cannot write data.velk: disk full"))).toBe(true);
    expect(await page.getByTestId("settings-dialog").count()).toBe(1);
    expect(await pressed(page, "installer-theme-adaptive")).toBe("true");
    await finish(o);
  });

  test("custom collections follow a separator; a deleted default collection shows its id", async () => {
    const collections = { customCollections: [{ id: "custom_1", name: "Racers", items: [] }] };
    const o = await openPage(harness.browser, harness.url, {
      library: library(ITEMS, { defaultCollection: "custom_9" }),
      storage: { vendelo_collections: JSON.stringify(collections) },
    });
    const { page } = o;
    await expect.poll(() => page.getByTestId("main-area").getAttribute("data-active-collection")).toBe("custom_9");
    await openSettings(page);
    expect(await fieldText(page)).toBe("custom_9");
    await page.getByTestId("default-collection-field").click();
    const list = page.getByTestId("default-collection-list");
    expect(await list.locator("[role=option], [role=separator]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-testid") ?? "sep"))).toEqual([
      "default-collection-all",
      "default-collection-games",
      "default-collection-apps",
      "default-collection-favorites",
      "sep",
      "default-collection-custom_1",
    ]);
    // A press outside closes the list without choosing.
    await page.getByTestId("dialog-title").click();
    expect(await list.count()).toBe(0);
    await chooseCollection(page, "custom_1");
    expect(await fieldText(page)).toBe("Racers");
    await finish(o);
  });

  test("theme tiles apply at once; custom unfolds the palette, Reset returns to default and folds it", async () => {
    const o = await openPage(harness.browser, harness.url, { storage: { vendelo_custom_colors: JSON.stringify({ primary: "#123456", background: "#202020" }) } });
    const { page } = o;
    await openSettings(page);
    expect(await page.getByTestId("palette-editor").count()).toBe(0);
    await page.getByTestId("theme-custom").click();
    await page.getByTestId("palette-editor").waitFor();
    expect(await rootVar(page, "--color-primary")).toBe("#123456");
    // The custom tile shows the palette being edited.
    expect(
      await page
        .getByTestId("theme-custom")
        .locator("span")
        .first()
        .evaluate((e) => getComputedStyle(e).backgroundColor),
    ).toBe("rgb(32, 32, 32)");
    await page.getByTestId("theme-reset").click();
    expect(await page.getByTestId("palette-editor").count()).toBe(0);
    expect(await rootVar(page, "--color-primary")).toBe("#716AE7");
    expect(await page.evaluate(() => localStorage.getItem("vendelo_theme"))).toBe("default");
    expect(await pressed(page, "theme-default")).toBe("true");
    // The collapsed row unfolds the editor without changing the theme.
    await page.getByTestId("palette-expand").click();
    await page.getByTestId("palette-editor").waitFor();
    expect(await pressed(page, "theme-default")).toBe("true");
    await finish(o);
  });

  test("the dimmed switch stores its value and tells the cards once", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    await page.evaluate(() => {
      const w = window as unknown as { __dimmed: unknown[] };
      w.__dimmed = [];
      window.addEventListener("dimmedGradientsChanged", (e) => w.__dimmed.push((e as CustomEvent).detail));
    });
    await openSettings(page);
    await page.getByTestId("dimmed-switch").click();
    expect(await page.evaluate(() => localStorage.getItem("vendelo_dimmed_gradients"))).toBe("true");
    expect(await page.evaluate(() => (window as unknown as { __dimmed: unknown[] }).__dimmed)).toEqual([true]);
    await page.getByTestId("dimmed-switch").click();
    expect(await page.evaluate(() => localStorage.getItem("vendelo_dimmed_gradients"))).toBe("false");
    expect(await page.evaluate(() => (window as unknown as { __dimmed: unknown[] }).__dimmed)).toEqual([true, false]);
    await finish(o);
  });

  test("the scan button closes the dialog and asks for the scan; Escape and the backdrop close it", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    await openSettings(page);
    await page.keyboard.press("Escape");
    await page.getByTestId("settings-dialog").waitFor({ state: "detached" });
    expect(await page.getByTestId("main-page").getAttribute("data-scan-open")).toBe("false");
    await openSettings(page);
    await page.mouse.click(5, 5);
    await page.getByTestId("settings-dialog").waitFor({ state: "detached" });
    expect(await page.getByTestId("main-page").getAttribute("data-scan-open")).toBe("false");
    await openSettings(page);
    await page.getByTestId("settings-scan").click();
    await page.getByTestId("settings-dialog").waitFor({ state: "detached" });
    expect(await page.getByTestId("main-page").getAttribute("data-scan-open")).toBe("true");
    await finish(o);
  });
});
