// Every text fits its box in every language: a label grows or wraps, and a text that must stay on
// one line ends in "…" with the whole text as its tooltip.
import { describe, expect, test } from "vitest";
import type { Locator, Page } from "playwright-core";
import { LANGUAGES } from "../../src/i18n/languages";
import { finish, openPage, SAMPLE_LIBRARY, useBrowserHarness } from "./support/harness";
import { card, libItem, library } from "./support/library";
import { openSettings, showPalette } from "./support/settings";

const harness = useBrowserHarness();

const LONG_APP = "Orchestral Workstation Suite for Film Scoring and Sound Design, Edition X"; // 73 characters
const LONG_GAME = "Chronicles of the Forgotten Realm: The Last Lighthouse Keeper";
const LONG_COLLECTION = "Everything I play on long winter evenings with friends";
const LONG_PATH = "/home/tester/Documents/Projects/Very Long Folder Name With Spaces/and/deeper/still/program-launcher.exe";

/** The elements under `root` whose text runs past their box without being cut with a tooltip. */
function overflowing(root: Locator): Promise<string[]> {
  return root.evaluate((top) => {
    const found: string[] = [];
    const name = (el: Element) =>
      el.tagName.toLowerCase() + (el.getAttribute("data-testid") ? "[" + el.getAttribute("data-testid") + "]" : "") + " “" + (el.textContent ?? "").trim().slice(0, 40) + "”";
    for (const el of [top, ...top.querySelectorAll("*")]) {
      if (!(el instanceof HTMLElement) || el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) continue;
      const s = getComputedStyle(el);
      // A box that scrolls shows the rest on demand; an empty inline box has no width to keep.
      if (s.overflowX === "auto" || s.overflowX === "scroll" || el.clientWidth === 0 || (el.textContent ?? "").trim() === "") continue;
      // The tooltip may say more than the box (a whole path behind its last segment).
      const cut = s.textOverflow === "ellipsis" && s.overflowX === "hidden" && el.title.trim() !== "" && el.title.includes((el.textContent ?? "").trim());
      if (el.scrollWidth > el.clientWidth && !cut) found.push(name(el) + " " + el.scrollWidth + " > " + el.clientWidth);
      // Clamped lines show the whole text as their tooltip too.
      if (s.webkitLineClamp !== "none" && el.scrollHeight > el.clientHeight && el.title !== (el.textContent ?? "").trim()) found.push(name(el) + " clamped without tooltip");
    }
    return found;
  });
}

/** The open dialog that holds `inner` (another one may still be leaving). */
const dialog = (page: Page, inner: string) => page.locator("[role=dialog]", { has: page.getByTestId(inner) });

async function expectFits(root: Locator, what: string): Promise<void> {
  await root.waitFor();
  // Fonts and the dialog's entrance settle before anything is measured.
  await root.page().evaluate(() => document.fonts.ready);
  expect.soft(await overflowing(root), what).toEqual([]);
}

async function closeDialog(page: Page): Promise<void> {
  await page.keyboard.press("Escape");
  await expect.poll(() => page.locator("[role=dialog]").count()).toBe(0);
}

/** Card titles stay inside the card, above its icon, clamped with the whole name as tooltip; a
 *  game with no logo shows its whole name. */
async function cardTitlesFit(page: Page, lang: string): Promise<void> {
  for (const id of ["long_app", "long_game", "short_game"]) {
    const cardBox = page.locator(`[data-testid=game-card][data-item-id=${id}]`).first();
    await cardBox.getByTestId("card-title").waitFor();
    if (id === "long_app") await cardBox.locator("img[src*=big_icon]").waitFor();
    const fit = await cardBox.evaluate((c) => {
      const t = c.querySelector("[data-testid=card-title]") as HTMLElement;
      const icon = c.querySelector("img[src*=big_icon]");
      const tb = t.getBoundingClientRect();
      const clip = (t.parentElement ?? c).getBoundingClientRect();
      return {
        insideBox: tb.bottom <= clip.bottom + 0.5 && tb.top >= clip.top - 0.5,
        aboveIcon: icon ? tb.bottom <= icon.getBoundingClientRect().top + 0.5 : true,
        cutWithTooltip: t.scrollHeight <= t.clientHeight || t.title === (t.textContent ?? ""),
        whole: icon !== null || t.scrollHeight <= t.clientHeight,
      };
    });
    expect.soft(fit, lang + " " + id).toStrictEqual({ insideBox: true, aboveIcon: true, cutWithTooltip: true, whole: true });
  }
}

// The dialogs the import dialog leads to, each filled to show its longest texts.
const FROM_IMPORT: { row: string; inner: string; fill?: (page: Page) => Promise<void> }[] = [
  {
    row: "import-create-archive",
    inner: "create-archive",
    fill: async (page) => {
      await page.getByTestId("archive-add-files").click();
      await expect.poll(() => page.getByTestId("archive-source").count()).toBe(2);
    },
  },
  { row: "import-open-archive", inner: "open-archive" },
  { row: "import-pack-project", inner: "pack-advanced-section", fill: (page) => page.getByTestId("pack-advanced").click() },
];

describe("texts fit in every language", () => {
  test.each(LANGUAGES.map((l) => l.code))("%s: status panel, cards, import, archive, packing and update dialogs", async (lang) => {
    const collections = JSON.stringify({
      customCollections: [{ id: "custom_1", name: LONG_COLLECTION, items: ["long_app", "long_game", "short_game"], showSystemStatus: true, showRecentAll: true }],
    });
    const o = await openPage(harness.browser, harness.url, {
      library: library(
        [
          libItem("long_app", LONG_APP, "APP", { installPath: "", iconPath: harness.server.customDir + "/apps/big_icon.svg", lastLaunched: 2 }),
          libItem("long_game", LONG_GAME, "GAME", { installPath: "", lastLaunched: 1 }),
          libItem("short_game", "Program 10", "GAME", { installPath: "" }),
        ],
        { defaultCollection: "custom_1", language: lang, autoInstallUpdates: false },
      ),
      storage: { vendelo_language: lang, vendelo_collections: collections },
      answers: {
        get_system_stats: { value: { cpuUsage: 100, memoryUsed: 60e9, memoryTotal: 64e9, diskUsed: 1.9e12, diskTotal: 2e12 } },
        check_for_update: { value: { version: "0.2.0", body: "Faster start.", date: "2026-12-16T00:00:00Z" } },
      },
      dialogAnswers: [LONG_PATH, [LONG_PATH, "/tmp/a"]],
    });
    const { page } = o;
    await expectFits(page.getByTestId("system-status"), lang + " system status");
    await expectFits(page.getByTestId("sidebar"), lang + " sidebar");
    await cardTitlesFit(page, lang);
    // A banner never grows past the row it scrolls in.
    const row = page.locator("[data-testid=recent-row] .overflow-x-auto").first();
    await expectFits(row, lang + " recent banners");
    const widths = await row.evaluate((r) => ({ row: r.clientWidth, banners: [...r.children].map((b) => b.getBoundingClientRect().width) }));
    expect.soft(Math.max(...widths.banners), lang + " widest banner").toBeLessThanOrEqual(widths.row);

    await page.getByTestId("open-import").click();
    await expectFits(dialog(page, "import-dialog"), lang + " import rows");
    await page.getByTestId("import-add-program").click();
    await page.locator("[data-testid=import-dialog][data-stage=configure]").waitFor();
    await expectFits(dialog(page, "import-dialog"), lang + " import, configure");
    await closeDialog(page);

    for (const d of FROM_IMPORT) {
      await page.getByTestId("open-import").click();
      await page.getByTestId(d.row).click();
      await d.fill?.(page);
      await expectFits(dialog(page, d.inner), lang + " " + d.row);
      await closeDialog(page);
    }

    await page.getByTestId("update-details").click();
    await expectFits(dialog(page, "update-line"), lang + " update dialog");
    await finish(o);
  });

  test.each(LANGUAGES.flatMap((l) => [[l.code, "adaptive"] as const, [l.code, "standard"] as const]))("%s: installer window, %s theme", async (lang, installerTheme) => {
    const manifest = {
      id: "long",
      name: LONG_GAME,
      version: "1.0.0",
      type: "GAME",
      gradient: ["#f59e0b", "#fbbf24"],
      executable: "run.exe",
      size: 123456789,
      deps: [],
      shortcuts: { desktop: true, startMenu: true },
      preInstall: "",
      postInstall: "",
      passwordHash: "x",
    };
    const o = await openPage(harness.browser, harness.url, {
      path: "/?view=installer&vdpkg=" + encodeURIComponent("/tmp/long.vdpkg"),
      storage: { vendelo_language: lang },
      answers: {
        get_library: { value: { ...SAMPLE_LIBRARY, settings: { ...SAMPLE_LIBRARY.settings, language: lang, installerTheme } } },
        read_vdpkg_manifest: { value: manifest },
        get_disk_info: { value: { drive: "/", available: 1.5e12, total: 2e12, used: 5e11 } },
        find_custom_asset: { value: null },
      },
    });
    await expectFits(o.page.getByTestId("installer-flow"), lang + " installer " + installerTheme);
    await finish(o);
  });

  // Names the user chose or the scan found, and the palette's labels, are never cut short.
  test.each(LANGUAGES.map((l) => l.code))("%s: the card menu's collections, the palette and scan rows", async (lang) => {
    const collections = JSON.stringify({ customCollections: [{ id: "custom_1", name: LONG_COLLECTION, items: [], showAllGrid: true }] });
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("long_game", LONG_GAME, "GAME", { installPath: "" })], { language: lang, autoInstallUpdates: false }),
      storage: { vendelo_language: lang, vendelo_collections: collections },
      answers: {
        scan_registry: { value: [{ name: LONG_APP, installPath: LONG_PATH, iconPath: null, source: "registry", suggestedType: "APP" }] },
        catalog_match: { value: null },
      },
    });
    const { page } = o;
    await card(page, "all_all", "long_game").click({ button: "right", position: { x: 20, y: 30 } });
    await page.getByTestId("card-menu-add-to-collection").hover();
    await expectFits(page.getByTestId("collection-submenu"), lang + " collection submenu");
    await page.keyboard.press("Escape");

    await openSettings(page);
    await showPalette(page);
    await expectFits(page.getByTestId("palette-editor"), lang + " palette");
    await page.getByTestId("settings-scan").click();
    await page.getByTestId("scan-start").click();
    await expectFits(page.getByTestId("scan-row"), lang + " scan row");
    await finish(o);
  });
});
