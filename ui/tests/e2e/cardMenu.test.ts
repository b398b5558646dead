import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, gridIds, openPage, useBrowserHarness, type Opened } from "./support/harness";
import { card, libItem, library } from "./support/library";
import { pageErrors, settleCall } from "./support/panels";

const harness = useBrowserHarness();

const COLLECTIONS = JSON.stringify({
  customCollections: [
    { id: "custom_1", name: "Favourites", items: ["g1"], showAllGrid: true },
    { id: "custom_2", name: "Later", items: [], showAllGrid: true },
  ],
});

async function menuOn(page: Page, grid: string, id: string): Promise<void> {
  await card(page, grid, id).click({ button: "right", position: { x: 20, y: 30 } });
  await page.getByTestId("card-menu").waitFor();
}

const stored = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("vendelo_collections") ?? "null").customCollections.map((c: { id: string; items: string[] }) => [c.id, c.items]));

describe("card menu", () => {
  test("near the window's corner the menu stays inside and the collection submenu opens on the left; adding twice keeps one entry", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("g1", "Alpha", "GAME")]),
      storage: { vendelo_collections: COLLECTIONS },
      viewport: { width: 1100, height: 720 },
    });
    const { page } = o;
    await card(page, "all_all", "g1").waitFor();
    await page.evaluate(() => {
      document
        .querySelector("[data-grid-key=all_all] [data-testid=sortable-card]")!
        .dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 1090, clientY: 710 }));
    });
    const menu = (await page.getByTestId("card-menu").boundingBox())!;
    expect(menu.x + menu.width).toBeLessThanOrEqual(1100);
    expect(menu.y + menu.height).toBeLessThanOrEqual(720);
    await page.getByTestId("card-menu-add-to-collection").hover();
    const sub = page.getByTestId("collection-submenu");
    const subBox = (await sub.boundingBox())!;
    expect(subBox.x + subBox.width).toBe(menu.x - 4);
    expect(await sub.locator("[data-testid=submenu-collection]").allTextContents()).toEqual(["Favourites", "Later"]);
    expect(await sub.locator("[data-testid=submenu-collection]").nth(0).locator("[data-testid=submenu-check]").count()).toBe(1);
    expect(await sub.locator("[data-testid=submenu-collection]").nth(1).locator("[data-testid=submenu-check]").count()).toBe(0);
    // Choosing a collection that already holds the item changes nothing.
    await sub.getByText("Favourites").click();
    await page.getByTestId("card-menu").waitFor({ state: "detached" });
    expect(await stored(page)).toEqual([
      ["custom_1", ["g1"]],
      ["custom_2", []],
    ]);
    await menuOn(page, "all_all", "g1");
    await page.getByTestId("card-menu-add-to-collection").hover();
    await page.getByTestId("collection-submenu").getByText("Later").click();
    expect(await stored(page)).toEqual([
      ["custom_1", ["g1"]],
      ["custom_2", ["g1"]],
    ]);
    await finish(o);
  });

  test("the submenu closes shortly after the pointer leaves, and says when there are no collections", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library([libItem("g1", "Alpha", "GAME")]) });
    const { page } = o;
    await menuOn(page, "all_all", "g1");
    expect(await page.getByTestId("card-menu-remove-from-collection").count()).toBe(0);
    await page.getByTestId("card-menu-add-to-collection").hover();
    expect(await page.getByTestId("collection-submenu").textContent()).toBe("No collections");
    await page.getByTestId("card-menu-edit").hover();
    await page.getByTestId("collection-submenu").waitFor({ state: "detached" });
    await finish(o);
  });

  test("in a custom collection the item can be removed from it", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("g1", "Alpha", "GAME"), libItem("g2", "Beta", "GAME")], { defaultCollection: "custom_1" }),
      storage: { vendelo_collections: JSON.stringify({ customCollections: [{ id: "custom_1", name: "Mine", items: ["g1", "g2"] }] }) },
    });
    const { page } = o;
    await menuOn(page, "all_custom_1", "g1");
    await page.getByTestId("card-menu-remove-from-collection").click();
    await expect.poll(() => gridIds(page, "all_custom_1")).toEqual(["g2"]);
    expect(await stored(page)).toEqual([["custom_1", ["g2"]]]);
    await finish(o);
  });

  test("open location, change type and hide call their commands; the view follows the reload", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library([libItem("g1", "Alpha", "GAME"), libItem("a1", "Paint", "APP")]) });
    const { page } = o;
    await menuOn(page, "all_all", "g1");
    await page.getByTestId("card-menu-open-location").click();
    await expect.poll(() => o.calls("show_in_folder")).toEqual([{ path: "/opt/g1/run" }]);

    await menuOn(page, "games_all", "g1");
    expect(await page.getByTestId("card-menu-change-type").textContent()).toBe("Change to App");
    await page.getByTestId("card-menu-change-type").click();
    await expect.poll(() => gridIds(page, "apps_all")).toEqual(["g1", "a1"]);
    expect(await o.calls("change_item_type")).toEqual([{ id: "g1", newType: "APP" }]);
    await menuOn(page, "apps_all", "g1");
    expect(await page.getByTestId("card-menu-change-type").textContent()).toBe("Change to Game");
    await page.keyboard.press("Escape");
    await page.getByTestId("card-menu").waitFor({ state: "detached" });

    await menuOn(page, "all_all", "a1");
    await page.getByTestId("card-menu-hide").click();
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1"]);
    expect(await o.calls("set_item_hidden")).toEqual([{ id: "a1", hidden: true }]);
    expect(await o.calls("launch_app")).toEqual([]);
    await finish(o);
  });

  test.each([
    ["show_in_folder", "card-menu-open-location", "Show in folder failed: not allowed"],
    ["change_item_type", "card-menu-change-type", "Change type failed: not allowed"],
    ["set_item_hidden", "card-menu-hide", "Hide failed: not allowed"],
    ["find_uninstaller", "card-menu-uninstall", "Find uninstaller failed: not allowed"],
  ])("a failing %s is written to the console and changes nothing", async (cmd, entry, message) => {
    const o = await openPage(harness.browser, harness.url, { library: library([libItem("g1", "Alpha", "GAME")]), answers: { [cmd]: { error: "not allowed" } } });
    const { page } = o;
    const errors = pageErrors(page);
    await menuOn(page, "all_all", "g1");
    const loads = (await o.calls("get_library")).length;
    await page.getByTestId(entry).click();
    await expect.poll(() => errors).toEqual([message]);
    expect(await page.getByTestId("confirm-dialog").count()).toBe(0);
    expect((await o.calls("get_library")).length).toBe(loads);
    expect(await gridIds(page, "all_all")).toEqual(["g1"]);
    await finish(o);
  });
});

describe("uninstall from the card menu", () => {
  const lib = () => library([libItem("g1", "Alpha", "GAME"), libItem("g2", "Beta", "GAME")]);

  async function askToUninstall(o: Opened, id = "g1"): Promise<void> {
    await menuOn(o.page, "all_all", id);
    await o.page.getByTestId("card-menu-uninstall").click();
    await o.page.getByTestId("confirm-dialog").waitFor();
  }

  test.each([
    // method, title, confirm label, danger, detail shown, item gone afterwards
    ["store", "Uninstall Alpha?", "Delete", "true", "/opt/g1", true],
    ["uninstaller", "Uninstall Alpha?", "Uninstall", "true", "Alpha's uninstaller", false],
  ])("a %s plan shows what will be deleted, and only confirming runs it", async (method, title, confirm, danger, display, gone) => {
    const o = await openPage(harness.browser, harness.url, { library: lib(), answers: { find_uninstaller: { value: { method, target: "/opt/g1", display } } } });
    const { page } = o;
    await askToUninstall(o);
    expect(await o.calls("find_uninstaller")).toEqual([{ id: "g1" }]);
    expect(await page.getByTestId("confirm-title").textContent()).toBe(title);
    expect(await page.getByTestId("confirm-detail").textContent()).toBe(display);
    expect(await page.getByTestId("confirm-ok").textContent()).toBe(confirm);
    expect(await page.getByTestId("confirm-ok").getAttribute("data-danger")).toBe(danger);
    expect(await o.calls("uninstall_item")).toEqual([]);
    await page.getByTestId("confirm-ok").click();
    await page.getByTestId("confirm-dialog").waitFor({ state: "detached" });
    expect(await o.calls("uninstall_item")).toEqual([{ id: "g1", method, target: "/opt/g1" }]);
    await expect.poll(() => gridIds(page, "all_all")).toEqual(gone ? ["g2"] : ["g1", "g2"]);
    await expect.poll(() => gridIds(page, "games_all")).toEqual(gone ? ["g2"] : ["g1", "g2"]);
    await finish(o);
  });

  test("a plan without an uninstaller only offers to hide the item", async () => {
    const o = await openPage(harness.browser, harness.url, { library: lib(), answers: { find_uninstaller: { value: { method: "none", target: "", display: "" } } } });
    const { page } = o;
    await askToUninstall(o);
    expect(await page.getByTestId("confirm-title").textContent()).toBe("No uninstaller found");
    expect(await page.getByTestId("confirm-dialog").textContent()).toContain("Vendelo couldn't find an uninstaller for Alpha and won't delete files it doesn't own.");
    expect(await page.getByTestId("confirm-detail").count()).toBe(0);
    expect(await page.getByTestId("confirm-ok").getAttribute("data-danger")).toBe("false");
    await page.getByTestId("confirm-ok").click();
    await page.getByTestId("confirm-dialog").waitFor({ state: "detached" });
    expect(await o.calls("set_item_hidden")).toEqual([{ id: "g1", hidden: true }]);
    expect(await o.calls("uninstall_item")).toEqual([]);
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g2"]);
    await finish(o);
  });

  test("while the uninstall runs nothing closes the dialog; a failure keeps it open with its buttons usable", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: lib(),
      answers: { find_uninstaller: { value: { method: "store", target: "/opt/g1", display: "/opt/g1" } }, uninstall_item: { pending: true } },
    });
    const { page } = o;
    const errors = pageErrors(page);
    await askToUninstall(o);
    await page.getByTestId("confirm-ok").click();
    await expect.poll(() => page.getByTestId("confirm-ok").isDisabled()).toBe(true);
    expect(await page.getByTestId("confirm-ok").locator(".animate-spin").count()).toBe(1);
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    await page.getByTestId("confirm-cancel").click({ force: true });
    await page.getByTestId("confirm-dialog").locator("button[aria-label=Cancel]").click({ force: true });
    expect(await page.getByTestId("confirm-dialog").isVisible()).toBe(true);
    await settleCall(page, "uninstall_item", { error: "folder is in use" });
    await expect.poll(() => errors).toEqual(["Uninstall failed: folder is in use"]);
    await expect.poll(() => page.getByTestId("confirm-ok").isDisabled()).toBe(false);
    expect(await page.getByTestId("confirm-cancel").isDisabled()).toBe(false);
    expect(await gridIds(page, "all_all")).toEqual(["g1", "g2"]);
    await page.getByTestId("confirm-cancel").click();
    await page.getByTestId("confirm-dialog").waitFor({ state: "detached" });
    await finish(o);
  });
});
