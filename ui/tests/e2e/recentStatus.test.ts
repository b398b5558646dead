import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, gridIds, openPage, useBrowserHarness } from "./support/harness";
import { card, libItem, library } from "./support/library";
import { pageErrors, settleCall } from "./support/panels";

const harness = useBrowserHarness();

const bannerIds = (page: Page, variant: string) =>
  page.locator(`[data-testid=recent-row][data-variant=${variant}] [data-testid=recent-banner]`).evaluateAll((els) => els.map((e) => e.getAttribute("data-item-id")));

function recentLibrary(settings: Record<string, unknown> = {}) {
  return library(
    [
      libItem("g_old", "Old Game", "GAME", { lastLaunched: 10 }),
      libItem("a_new", "Paint Box", "APP", { lastLaunched: 50 }),
      libItem("g_new", "Star Rally", "GAME", { lastLaunched: 40 }),
      libItem("a_old", "Notes", "APP", { lastLaunched: 20 }),
      libItem("never", "Never Run", "GAME"),
      libItem("hid", "Hidden", "GAME", { lastLaunched: 99, hidden: true }),
    ],
    settings,
  );
}

const collections = (c: Record<string, unknown>) => JSON.stringify({ customCollections: [{ id: "custom_1", name: "Mine", items: ["g_old"], ...c }] });

describe("recent banners", () => {
  test("each built-in collection shows its row, newest first and interleaved in the mixed one, worded by variant", async () => {
    const o = await openPage(harness.browser, harness.url, { library: recentLibrary() });
    const { page } = o;
    await expect.poll(() => bannerIds(page, "mixed")).toEqual(["g_new", "a_new", "g_old", "a_old"]);
    const row = page.locator("[data-testid=recent-row][data-variant=mixed]");
    expect(await row.locator("h2").textContent()).toBe("Recent Play");
    const heading = (variant: string, id: string) =>
      page.locator(`[data-testid=recent-row][data-variant=${variant}] [data-item-id=${id}] [data-testid=banner-heading]`).innerText();
    const button = (variant: string, id: string) =>
      page.locator(`[data-testid=recent-row][data-variant=${variant}] [data-item-id=${id}] [data-testid=banner-button]`).textContent();
    expect(await heading("mixed", "a_new")).toBe("You launched\nPAINT BOX");
    expect(await button("mixed", "a_new")).toBe("Launch Again");
    expect(await heading("mixed", "g_new")).toBe("You played\nSTAR RALLY");
    expect(await button("mixed", "g_new")).toBe("Play Again");

    await page.getByTestId("collection-games").click();
    await expect.poll(() => bannerIds(page, "play")).toEqual(["g_new", "g_old"]);
    await page.getByTestId("collection-apps").click();
    await expect.poll(() => bannerIds(page, "launch")).toEqual(["a_new", "a_old"]);
    expect(await page.locator("[data-testid=recent-row][data-variant=launch] h2").textContent()).toBe("Recent Launch");
    expect(await button("launch", "a_new")).toBe("Launch Again");
    await finish(o);
  });

  test("a right click on a banner launches its item without opening a menu, and the rows follow the new launch", async () => {
    const o = await openPage(harness.browser, harness.url, { library: recentLibrary() });
    const { page } = o;
    await expect.poll(() => bannerIds(page, "mixed")).toEqual(["g_new", "a_new", "g_old", "a_old"]);
    await page.locator("[data-testid=recent-row][data-variant=mixed] [data-item-id=a_old]").click({ button: "right" });
    await expect.poll(() => o.calls("launch_app")).toEqual([{ args: { path: "/opt/a_old/run", args: [] } }]);
    expect(await o.calls("record_launch")).toEqual([{ id: "a_old" }]);
    await expect.poll(() => bannerIds(page, "mixed")).toEqual(["g_new", "a_old", "g_old", "a_new"]);
    expect(await page.getByTestId("card-menu").count()).toBe(0);
    expect(await page.getByTestId("collection-options").count()).toBe(0);
    // The button launches once, not once for itself and once for the banner.
    await page.locator("[data-testid=recent-row][data-variant=mixed] [data-item-id=g_old] [data-testid=banner-button]").click();
    await expect.poll(async () => (await o.calls("launch_app")).length).toBe(2);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    expect((await o.calls("launch_app")).length).toBe(2);
    await finish(o);
  });

  test("a failed launch is written to the console; a library with no launches draws no row", async () => {
    const o = await openPage(harness.browser, harness.url, { library: recentLibrary(), answers: { launch_app: { error: "failed to launch /opt/g_new/run: gone" } } });
    const errors = pageErrors(o.page);
    await o.page.locator("[data-testid=recent-banner][data-item-id=g_new]").click();
    await expect.poll(() => errors).toEqual(["Launch failed: failed to launch /opt/g_new/run: gone"]);
    await finish(o);

    const none = await openPage(harness.browser, harness.url, { library: library([libItem("g1", "Alpha", "GAME")]) });
    await expect.poll(() => gridIds(none.page, "all_all")).toEqual(["g1"]);
    expect(await none.page.getByTestId("recent-row").count()).toBe(0);
    expect(await none.page.getByText("Recent Play").count()).toBe(0);
    await finish(none);
  });
});

describe("system status", () => {
  const stats = (over: Record<string, number>) => ({ cpuUsage: 12.34, memoryUsed: 8482560000, memoryTotal: 17072365568, diskUsed: 107374182400, diskTotal: 536870912000, ...over });
  const lines = (page: Page) => page.locator("[data-testid=system-status] [data-testid=stat-bar]").evaluateAll((bars) => bars.map((b) => b.textContent));

  test("asks at once and every 2.5 s, one call at a time; a failure keeps the last figures; leaving the collection stops it", async () => {
    const context = await harness.browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: "reduce" });
    // Time stands still from the start and moves only when the test says so.
    await context.clock.install({ time: 1_000_000 });
    await context.clock.pauseAt(1_001_000);
    const o = await openPage(harness.browser, harness.url, {
      context,
      library: recentLibrary({ defaultCollection: "custom_1" }),
      storage: { vendelo_collections: collections({ showSystemStatus: true }) },
      answers: { get_system_stats: [{ value: stats({}) }, { error: "stats unavailable" }, { value: stats({ cpuUsage: 150, diskTotal: 0 }) }, { pending: true }] },
    });
    const { page } = o;
    const calls = async () => (await o.calls("get_system_stats")).length;
    await expect.poll(() => lines(page)).toEqual(["CPU12.3 / 100 %12%", "RAM7.9 / 15.9 GB50%", "Disk100.0 / 500.0 GB20%", "GPUN/A—"]);
    expect(await calls()).toBe(1);
    await page.clock.runFor(2500);
    await expect.poll(calls).toBe(2);
    await page.clock.runFor(2400);
    expect(await calls()).toBe(2);
    expect((await lines(page))[0]).toBe("CPU12.3 / 100 %12%");
    await page.clock.runFor(100);
    // A total of 0 shows 0 %, and a percentage above 100 a full bar.
    await expect.poll(() => lines(page)).toEqual(["CPU150.0 / 100 %100%", "RAM7.9 / 15.9 GB50%", "Disk100.0 / 0.0 GB0%", "GPUN/A—"]);
    expect(
      await page
        .locator("[data-testid=stat-fill]")
        .first()
        .evaluate((e) => (e as HTMLElement).style.width),
    ).toBe("100%");
    // The next call does not answer: no other call starts meanwhile.
    await page.clock.runFor(2500);
    await expect.poll(calls).toBe(4);
    await page.clock.runFor(7500);
    expect(await calls()).toBe(4);
    const settle = (value: unknown) => settleCall(page, "get_system_stats", { value });
    await settle(null);
    await expect.poll(calls).toBe(5);

    // A window hidden to the tray asks nothing; shown again, it waits for the call still out, then asks on the beat.
    const visibility = (state: string) =>
      page.evaluate((v) => {
        Object.defineProperty(document, "visibilityState", { value: v, configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      }, state);
    await visibility("hidden");
    await page.clock.runFor(10000);
    await visibility("visible");
    await page.clock.runFor(100);
    expect(await calls()).toBe(5);
    await settle(stats({ cpuUsage: 50 }));
    await expect.poll(async () => (await lines(page))[0]).toBe("CPU50.0 / 100 %50%");
    await page.clock.runFor(2500);
    await expect.poll(calls).toBe(6);

    await page.getByTestId("collection-all").click();
    await page.getByTestId("system-status").waitFor({ state: "detached" });
    const made = await calls();
    await page.clock.runFor(10000);
    expect(await calls()).toBe(made);
    await finish(o);
  });
});

describe("collection options", () => {
  test("a right click in a custom collection's area opens its options; toggles are stored and shown at once, and the popup stays", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: recentLibrary({ defaultCollection: "custom_1" }),
      storage: { vendelo_collections: collections({}) },
      answers: { get_system_stats: { value: { cpuUsage: 1, memoryUsed: 1, memoryTotal: 2, diskUsed: 1, diskTotal: 2 } } },
    });
    const { page } = o;
    await expect.poll(() => gridIds(page, "all_custom_1")).toEqual(["g_old"]);
    await page.getByTestId("main-area").click({ button: "right", position: { x: 600, y: 500 } });
    const popup = page.getByTestId("collection-options");
    await popup.waitFor();
    expect(await page.getByTestId("collection-options-name").textContent()).toBe("Mine");
    const on = (option: string) => page.getByTestId("option-" + option).getAttribute("data-on");
    // Absent switches: only the grid of all items counts as on.
    expect(await Promise.all(["showRecentAll", "showRecentPlay", "showRecentLaunch", "showAllGrid", "showGamesGrid", "showAppsGrid", "showSystemStatus"].map(on))).toEqual([
      "false",
      "false",
      "false",
      "true",
      "false",
      "false",
      "false",
    ]);
    await page.getByTestId("option-showAllGrid").click();
    await expect.poll(() => page.locator("[data-grid-key=all_custom_1]").count()).toBe(0);
    expect(await on("showAllGrid")).toBe("false");
    const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("vendelo_collections")!).customCollections[0]);
    expect((await stored()).showAllGrid).toBe(false);
    await page.getByTestId("option-showRecentAll").click();
    await page.getByTestId("option-showSystemStatus").click();
    await page.getByTestId("option-showGamesGrid").click();
    await page.getByTestId("system-status").waitFor();
    await expect.poll(() => bannerIds(page, "mixed")).toEqual(["g_new", "a_new", "g_old", "a_old"]);
    await expect.poll(() => gridIds(page, "games_custom_1")).toEqual(["g_old"]);
    expect(await popup.isVisible()).toBe(true);
    await page.keyboard.press("Escape");
    await popup.waitFor({ state: "detached" });
    expect(await stored()).toMatchObject({ showAllGrid: false, showRecentAll: true, showSystemStatus: true, showGamesGrid: true });
    await finish(o);
  });

  test("the popup stays inside the window; a right click on a card or in a built-in collection opens no options", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: recentLibrary({ defaultCollection: "custom_1" }),
      storage: { vendelo_collections: collections({}) },
      viewport: { width: 1100, height: 720 },
    });
    const { page } = o;
    await expect.poll(() => gridIds(page, "all_custom_1")).toEqual(["g_old"]);
    await page.mouse.click(1090, 710, { button: "right" });
    const box = (await page.getByTestId("collection-options").boundingBox())!;
    expect([box.x, box.y]).toEqual([1100 - 260, 720 - 350]);
    expect(box.y + box.height).toBeLessThanOrEqual(720);
    await page.mouse.click(300, 300);
    await page.getByTestId("collection-options").waitFor({ state: "detached" });
    await card(page, "all_custom_1", "g_old").click({ button: "right" });
    await page.getByTestId("card-menu").waitFor();
    expect(await page.getByTestId("collection-options").count()).toBe(0);
    await page.keyboard.press("Escape");
    await page.getByTestId("collection-all").click();
    await expect.poll(() => page.getByTestId("main-area").getAttribute("data-active-collection")).toBe("all");
    await page.evaluate(() => {
      document.querySelector("[data-testid=library-view]")!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 600, clientY: 400 }));
    });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    expect(await page.getByTestId("collection-options").count()).toBe(0);
    await finish(o);
  });
});
