import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, gridIds, openPage, useBrowserHarness } from "./support/harness";
import { libItem, library } from "./support/library";
import { consoleErrors, openSettings, settle } from "./support/settings";

const harness = useBrowserHarness();

const rows = (page: Page) => page.getByTestId("app-data-row").evaluateAll((r) => r.map((e) => e.getAttribute("data-item-id")));
const row = (page: Page, id: string) => page.locator(`[data-testid=app-data-row][data-item-id="${id}"]`);

async function openFromSettings(page: Page, button: string, dialog: string): Promise<void> {
  await openSettings(page);
  await page.getByTestId(button).click();
  await page.getByTestId(dialog).waitFor();
}

const ITEMS = [libItem("starfield", "Star Field", "GAME", { source: "catalog" }), libItem("notes", "Notes", "APP"), libItem("secret", "Secret", "APP", { hidden: true })];

describe("app data dialog", () => {
  test("lists the shown items; deleting needs a second click on the same row; a catalog title is hidden, a hand-added one removed", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library(ITEMS) });
    const { page } = o;
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["starfield", "notes"]);
    await openFromSettings(page, "settings-app-data", "app-data-dialog");
    await expect.poll(() => rows(page)).toEqual(["starfield", "notes"]);
    expect(await row(page, "notes").textContent()).toContain("This is an App • notes");
    expect(await page.getByTestId("app-data-clear-all").textContent()).toBe("Clear All (2)");

    const del = (id: string) => row(page, id).getByTestId("app-data-delete");
    await row(page, "starfield").hover();
    await del("starfield").click();
    expect(await del("starfield").getAttribute("title")).toBe("Click again to delete");
    // Arming another row moves the confirmation there.
    await row(page, "notes").hover();
    await del("notes").click();
    expect(await del("starfield").getAttribute("data-armed")).toBe("false");
    expect(await del("notes").getAttribute("data-armed")).toBe("true");
    expect(await o.calls("set_item_hidden")).toEqual([]);
    expect(await o.calls("remove_item")).toEqual([]);

    await del("notes").click();
    await expect.poll(() => rows(page)).toEqual(["starfield"]);
    expect(await o.calls("remove_item")).toEqual([{ id: "notes" }]);
    await row(page, "starfield").hover();
    await del("starfield").click();
    await del("starfield").click();
    await page.getByTestId("app-data-empty").waitFor();
    expect(await o.calls("set_item_hidden")).toEqual([{ id: "starfield", hidden: true }]);
    // The page behind reloaded: neither item is drawn any more.
    await expect.poll(() => gridIds(page, "all_all")).toEqual([]);
    expect(await page.getByTestId("app-data-clear-all").count()).toBe(0);
    await finish(o);
  });

  test("Clear All asks twice and can be cancelled; it leaves the list empty and the library reloads", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library(ITEMS) });
    const { page } = o;
    await openFromSettings(page, "settings-app-data", "app-data-dialog");
    await expect.poll(() => rows(page)).toEqual(["starfield", "notes"]);
    const clear = page.getByTestId("app-data-clear-all");
    await clear.click();
    expect(await clear.textContent()).toBe("Click again to confirm");
    await page.getByTestId("app-data-clear-cancel").click();
    expect(await clear.textContent()).toBe("Clear All (2)");
    expect(await o.calls("clear_library")).toEqual([]);
    await clear.click();
    await clear.click();
    await page.getByTestId("app-data-empty").waitFor();
    expect(await o.calls("clear_library")).toEqual([undefined]);
    await expect.poll(() => gridIds(page, "all_all")).toEqual([]);
    await finish(o);
  });

  test("failures are logged and change nothing: loading keeps the last list, a delete keeps the row", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library(ITEMS), answers: { remove_item: { error: "cannot write data.velk" } } });
    const { page } = o;
    const errors = consoleErrors(o.page);
    await openFromSettings(page, "settings-app-data", "app-data-dialog");
    await expect.poll(() => rows(page)).toEqual(["starfield", "notes"]);
    await row(page, "notes").hover();
    await row(page, "notes").getByTestId("app-data-delete").click();
    await row(page, "notes").getByTestId("app-data-delete").click();
    await expect.poll(() => errors.some((e) => e.includes("Failed to delete item:") && e.includes("cannot write data.velk"))).toBe(true);
    expect(await rows(page)).toEqual(["starfield", "notes"]);

    await page.getByTestId("app-data-close").click();
    await page.evaluate(() => (window as unknown as { __fake: { setAnswer: (c: string, a: unknown) => void } }).__fake.setAnswer("get_library", { error: "library unreadable" }));
    await page.getByTestId("settings-app-data").click();
    await expect.poll(() => errors.some((e) => e.includes("Failed to load library items:") && e.includes("library unreadable"))).toBe(true);
    await expect.poll(() => rows(page)).toEqual(["starfield", "notes"]);
    // The backdrop closes it.
    await page.mouse.click(5, 5);
    await page.getByTestId("app-data-dialog").waitFor({ state: "detached" });
    await finish(o);
  });
});

describe("user guide", () => {
  test.each([
    { sep: "/", dir: "/home/u/custom", custom: "/home/u/custom", apps: "/home/u/custom/apps", games: "/home/u/custom/games" },
    {
      sep: "\\",
      dir: "C:\\Users\\u\\AppData\\Local\\Quorvane\\Vendelo\\custom",
      custom: "C:\\Users\\u\\AppData\\Local\\Quorvane\\Vendelo\\custom",
      apps: "C:\\Users\\u\\AppData\\Local\\Quorvane\\Vendelo\\custom\\apps",
      games: "C:\\Users\\u\\AppData\\Local\\Quorvane\\Vendelo\\custom\\games",
    },
  ])("folder links open the custom folder and its subfolders ($sep)", async ({ sep, dir, custom, apps, games }) => {
    const o = await openPage(harness.browser, harness.url, { pathSeparator: sep, answers: { get_custom_dir: { value: dir } } });
    const { page } = o;
    await openFromSettings(page, "settings-guide", "user-guide-dialog");
    await page.getByTestId("guide-link-custom").click();
    await page.getByTestId("guide-tree-apps").click();
    await page.getByTestId("guide-link-games").first().click();
    await expect.poll(() => o.calls("show_in_folder")).toEqual([{ path: custom }, { path: apps }, { path: games }]);
    await finish(o);
  });

  test("the steps put the folder links where the text names custom/; a failure is logged", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { get_custom_dir: { error: "no home folder" } }, storage: { vendelo_language: "de" } });
    const { page } = o;
    const errors = consoleErrors(o.page);
    await openFromSettings(page, "settings-guide", "user-guide-dialog");
    const step3 = page.getByTestId("user-guide-dialog").locator("ol li").nth(2);
    expect((await step3.textContent())?.includes("custom/apps/")).toBe(true);
    expect(await step3.locator("button").count()).toBe(2);
    await page.getByTestId("guide-link-custom").click();
    await expect.poll(() => errors.some((e) => e.includes("Failed to open custom folder:") && e.includes("no home folder"))).toBe(true);
    expect(await o.calls("show_in_folder")).toEqual([]);
    await finish(o);
  });
});

const MANIFEST = { version: "1.0.0", createdAt: "2026-03-14T09:26:53.589+00:00", description: "Neon art", counts: { items: 3, assets: 5, sounds: 1 } };

describe("customization packs", () => {
  test("export asks for a file with the pack filter, leaves out empty texts, shows the path and reloads", async () => {
    const o = await openPage(harness.browser, harness.url, { dialogAnswers: ["/home/u/neon.vdkit"] });
    const { page } = o;
    await openFromSettings(page, "settings-packs", "packs-dialog");
    await expect.poll(async () => (await o.calls("get_library")).length).toBeGreaterThanOrEqual(2);
    const loads = (await o.calls("get_library")).length;
    await page.getByTestId("packs-author").fill("Ana");
    await page.getByTestId("packs-export").click();
    await page.getByTestId("packs-export-result").waitFor();
    expect((await o.state()).dialogs).toEqual([{ save: true, filters: [{ name: "Vendelo Pack", extensions: ["vdkit"] }], defaultPath: "customizations.vdkit" }]);
    expect(await o.calls("export_customizations")).toEqual([{ outputPath: "/home/u/neon.vdkit", author: "Ana" }]);
    expect(await page.getByTestId("packs-export-result").textContent()).toBe("Export successful!/home/u/neon.vdkit");
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(loads + 1);

    // A cancelled save dialog leaves no result and runs nothing.
    await page.getByTestId("packs-close").click();
    await page.getByTestId("settings-packs").click();
    expect(await page.getByTestId("packs-author").inputValue()).toBe("Ana");
    await page.getByTestId("packs-export").click();
    await expect.poll(async () => (await o.state()).dialogs.length).toBe(2);
    await expect.poll(() => page.getByTestId("packs-export").isDisabled()).toBe(false);
    expect(await page.getByTestId("packs-export-result").count()).toBe(0);
    expect(await o.calls("export_customizations")).toHaveLength(1);
    await finish(o);
  });

  test("an export failure shows the native text", async () => {
    const o = await openPage(harness.browser, harness.url, {
      dialogAnswers: ["/ro/x.vdkit"],
      answers: { export_customizations: { error: "cannot create /ro/x.vdkit: read-only file system" } },
    });
    await openFromSettings(o.page, "settings-packs", "packs-dialog");
    await o.page.getByTestId("packs-export").click();
    await o.page.getByTestId("packs-export-result").waitFor();
    expect(await o.page.getByTestId("packs-export-result").getAttribute("data-ok")).toBe("false");
    expect(await o.page.getByTestId("packs-export-result").textContent()).toBe("cannot create /ro/x.vdkit: read-only file system");
    await finish(o);
  });

  test("import previews the pack, sends the overwrite choice, shows the counts and reloads; closing clears it but keeps the tab", async () => {
    const o = await openPage(harness.browser, harness.url, {
      dialogAnswers: ["/home/u/packs/neon.vdkit"],
      answers: { preview_customizations: { value: MANIFEST }, import_customizations: { value: { success: true, itemsImported: 3, assetsImported: 4, soundsImported: 1 } } },
    });
    const { page } = o;
    await openFromSettings(page, "settings-packs", "packs-dialog");
    await page.getByTestId("packs-tab-import").click();
    await page.getByTestId("packs-browse").click();
    await page.getByTestId("packs-byline").waitFor();
    expect((await o.state()).dialogs).toEqual([{ filters: [{ name: "Vendelo Pack", extensions: ["vdkit"] }], multiple: false }]);
    expect(await o.calls("preview_customizations")).toEqual([{ filePath: "/home/u/packs/neon.vdkit" }]);
    expect(await page.getByTestId("packs-file-name").textContent()).toBe("neon.vdkit");
    // No author: the date alone, in the local format.
    const date = await page.evaluate((d) => new Date(d).toLocaleDateString(), MANIFEST.createdAt);
    expect(await page.getByTestId("packs-byline").textContent()).toBe(date);
    expect(await page.getByTestId("packs-pack-description").textContent()).toBe("Neon art");
    expect(await page.getByTestId("packs-count-assets").textContent()).toBe("Assets5");
    // The backdrop does not close this dialog.
    await page.mouse.click(5, 5);
    expect(await page.getByTestId("packs-dialog").count()).toBe(1);

    const loads = (await o.calls("get_library")).length;
    await page.getByTestId("packs-overwrite").check();
    await page.getByTestId("packs-import").click();
    await page.getByTestId("packs-import-result").waitFor();
    expect(await o.calls("import_customizations")).toEqual([{ filePath: "/home/u/packs/neon.vdkit", overwrite: true }]);
    expect(await page.getByTestId("packs-import-result").textContent()).toBe("Import successful!• Items: 3• Assets: 4• Sounds: 1");
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(loads + 1);

    await page.getByTestId("packs-close").click();
    await page.getByTestId("settings-packs").click();
    expect(await page.getByTestId("packs-tab-import").getAttribute("aria-selected")).toBe("true");
    expect(await page.getByTestId("packs-browse").count()).toBe(1);
    expect(await page.getByTestId("packs-import-result").count()).toBe(0);
    await finish(o);
  });

  test("a file that is not a pack shows the native error and Import stays disabled", async () => {
    const o = await openPage(harness.browser, harness.url, {
      dialogAnswers: ["/home/u/notes.txt"],
      answers: { preview_customizations: { error: "not a valid .vdkit (missing manifest.json)" } },
    });
    const { page } = o;
    const errors = consoleErrors(o.page);
    await openFromSettings(page, "settings-packs", "packs-dialog");
    await page.getByTestId("packs-tab-import").click();
    await page.getByTestId("packs-browse").click();
    await page.getByTestId("packs-import-result").waitFor();
    expect(await page.getByTestId("packs-import-result").textContent()).toBe("Import failednot a valid .vdkit (missing manifest.json)");
    expect(await page.getByTestId("packs-import").isDisabled()).toBe(true);
    expect(errors.some((e) => e.includes("Failed to preview package:"))).toBe(true);
    await finish(o);
  });

  test("an answer without success shows only 'Import failed' and reloads nothing; Import is disabled while it runs", async () => {
    const o = await openPage(harness.browser, harness.url, {
      dialogAnswers: ["/home/u/neon.vdkit"],
      answers: { preview_customizations: { value: { ...MANIFEST, author: "Ana" } }, import_customizations: { pending: true } },
    });
    const { page } = o;
    await openFromSettings(page, "settings-packs", "packs-dialog");
    await page.getByTestId("packs-tab-import").click();
    await page.getByTestId("packs-browse").click();
    await expect.poll(() => page.getByTestId("packs-byline").textContent()).toMatch(/^by Ana • /);
    await expect.poll(async () => (await o.calls("get_library")).length).toBeGreaterThanOrEqual(2);
    const loads = (await o.calls("get_library")).length;
    await page.getByTestId("packs-import").click();
    expect(await page.getByTestId("packs-import").textContent()).toBe("Importing...");
    expect(await page.getByTestId("packs-import").isDisabled()).toBe(true);
    await settle(page, "import_customizations", { value: { success: false } });
    await page.getByTestId("packs-import-result").waitFor();
    expect(await page.getByTestId("packs-import-result").textContent()).toBe("Import failed");
    expect((await o.calls("get_library")).length).toBe(loads);
    await finish(o);
  });
});
