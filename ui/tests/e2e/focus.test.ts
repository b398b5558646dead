import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, openPage, useBrowserHarness } from "./support/harness";
import { card, libItem, library } from "./support/library";

const harness = useBrowserHarness();

const GAMES = library([libItem("g1", "Alpha", "GAME"), libItem("g2", "Bravo", "GAME")]);

/** Whether the focus is inside the panel that holds `testId` (a dialog or a menu). */
const focusIn = (page: Page, testId: string) =>
  page.evaluate((id) => {
    const part = document.querySelector(`[data-testid="${id}"]`);
    const panel = part?.closest("[role=dialog]") ?? part;
    return panel !== null && panel !== undefined && panel.contains(document.activeElement) && document.activeElement !== document.body;
  }, testId);

const focusedTestId = (page: Page) => page.evaluate(() => document.activeElement?.getAttribute("data-testid") ?? document.activeElement?.tagName ?? "");

/** Escape closes the panel holding `testId`, and the focus goes back to `opener`. */
async function escapeCloses(page: Page, testId: string, opener: string): Promise<void> {
  await page.keyboard.press("Escape");
  await page.getByTestId(testId).waitFor({ state: "detached" });
  // It goes back once the key's event is over.
  await expect.poll(() => focusedTestId(page)).toBe(opener);
}

/** Presses Tab (or Shift+Tab) `times` times; answers where the focus was after each press. */
async function tabs(page: Page, key: "Tab" | "Shift+Tab", times: number, testId: string): Promise<{ inside: boolean[]; stops: Set<string> }> {
  const inside: boolean[] = [];
  const stops = new Set<string>();
  for (let i = 0; i < times; i++) {
    await page.keyboard.press(key);
    inside.push(await focusIn(page, testId));
    stops.add(await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 120) ?? ""));
  }
  return { inside, stops };
}

describe("dialogs own the keyboard", () => {
  test.each([
    ["settings", "open-settings", "settings-dialog"],
    ["import", "open-import", "import-dialog"],
  ])("%s: Tab and Shift+Tab stay inside, Enter on a card behind launches nothing, Escape closes it and the focus goes back", async (_name, opener, testId) => {
    const o = await openPage(harness.browser, harness.url, { library: GAMES });
    const { page } = o;
    const launched = async () => (await o.calls("launch_app")).map((c) => (c?.args as { path: string }).path);
    await card(page, "all_all", "g1").focus();
    await page.getByTestId(opener).click();
    await page.getByTestId(testId).waitFor();
    await expect.poll(() => focusIn(page, testId)).toBe(true);

    const forth = await tabs(page, "Tab", 30, testId);
    expect(forth.inside).toEqual(Array(30).fill(true));
    // It moves from stop to stop, not resting on one.
    expect(forth.stops.size).toBeGreaterThan(2);
    const back = await tabs(page, "Shift+Tab", 30, testId);
    expect(back.inside).toEqual(Array(30).fill(true));

    // The focus sent to a card behind comes back; its keys reach nothing behind.
    await card(page, "all_all", "g1").evaluate((e) => (e as HTMLElement).focus());
    expect(await focusIn(page, testId)).toBe(true);
    await page.keyboard.press("Enter");
    await card(page, "all_all", "g1").dispatchEvent("keydown", { key: "Enter", bubbles: true });
    await escapeCloses(page, testId, opener);

    // Another card launches once the dialog is closed; a press that had got through would come first.
    await card(page, "all_all", "g2").focus();
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await launched()).length).toBeGreaterThan(0);
    expect(await launched()).toEqual(["/opt/g2/run"]);
    await finish(o);
  });

  test.each([
    ["app data", "settings-app-data", "app-data-dialog"],
    ["customization packs", "settings-packs", "packs-dialog"],
    ["user guide", "settings-guide", "user-guide-dialog"],
  ])("%s, opened from Settings, takes the keyboard; Escape closes it alone, then Settings", async (_name, opener, testId) => {
    const o = await openPage(harness.browser, harness.url, { library: GAMES });
    const { page } = o;
    await page.getByTestId("open-settings").click();
    await page.getByTestId(opener).click();
    await page.getByTestId(testId).waitFor();
    await expect.poll(() => focusIn(page, testId)).toBe(true);
    expect((await tabs(page, "Tab", 10, testId)).inside).toEqual(Array(10).fill(true));
    await escapeCloses(page, testId, opener);
    expect(await page.getByTestId("settings-dialog").count()).toBe(1);
    await escapeCloses(page, "settings-dialog", "open-settings");
    await finish(o);
  });

  test("a dialog that hands over to another (Settings to the scan) leaves the focus with the first one's opener", async () => {
    const o = await openPage(harness.browser, harness.url, { library: GAMES });
    const { page } = o;
    await page.getByTestId("open-settings").click();
    await page.getByTestId("settings-scan").click();
    await page.getByTestId("scan-dialog").waitFor();
    await expect.poll(() => focusIn(page, "scan-dialog")).toBe(true);
    await escapeCloses(page, "scan-dialog", "open-settings");
    await finish(o);
  });

  test("the card menu takes the focus, keeps Tab inside, and Escape gives it back to the card", async () => {
    const o = await openPage(harness.browser, harness.url, { library: GAMES });
    const { page } = o;
    await card(page, "all_all", "g1").click({ button: "right" });
    await page.getByTestId("card-menu").waitFor();
    await expect.poll(() => focusIn(page, "card-menu")).toBe(true);
    const { inside, stops } = await tabs(page, "Tab", 12, "card-menu");
    expect(inside).toEqual(Array(12).fill(true));
    expect(stops.size).toBeGreaterThan(2);
    await page.keyboard.press("Escape");
    await page.getByTestId("card-menu").waitFor({ state: "detached" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-item-id"))).toBe("g1");
    await finish(o);
  });
});
