import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, openPage, useBrowserHarness, type Opened } from "./support/harness";
import { libItem, library } from "./support/library";
import { settle } from "./support/settings";
import { STORE } from "./support/store";

const harness = useBrowserHarness();

const cardIds = (page: Page) => page.getByTestId("store-card").evaluateAll((cards) => cards.map((c) => c.getAttribute("data-item-id")));

async function openStore(answers: Record<string, unknown> = {}, options: { library?: ReturnType<typeof library> } = {}): Promise<Opened & { errors: string[] }> {
  const o = await openPage(harness.browser, harness.url, {
    answers: { store_entries: { value: STORE }, refresh_store: { value: null }, ...answers } as never,
    library: options.library,
  });
  const errors: string[] = [];
  o.page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  await o.page.getByTestId("menu-store").click();
  return { ...o, errors };
}

describe("Store view", () => {
  test("each visit refreshes, then reads the list; a failed refresh still lists the items", async () => {
    const o = await openStore({ refresh_store: { error: "store fetch failed: HTTP 503" } });
    const { page } = o;
    await expect.poll(() => cardIds(page)).toEqual(["q.launcher"]);
    const log = (await o.state()).log.filter((c) => c === "refresh_store" || c === "store_entries");
    expect(log).toEqual(["refresh_store", "store_entries"]);
    expect(o.errors.some((e) => e.startsWith("Failed to refresh store catalog:") && e.includes("HTTP 503"))).toBe(true);
    // Back to the library and into the Store again: a new visit asks again.
    await page.getByTestId("menu-library").click();
    await page.getByTestId("menu-store").click();
    await expect.poll(async () => (await o.calls("store_entries")).length).toBe(2);
    expect(await o.calls("refresh_store")).toHaveLength(2);
    await finish(o);
  });

  test("the list stays on Loading until the refresh is over; a failed read shows the empty Store", async () => {
    const o = await openStore({ refresh_store: { pending: true }, store_entries: { error: "no store list" } });
    const { page } = o;
    await page.getByText("Loading assets...").waitFor();
    await page.waitForTimeout(200);
    expect(await o.calls("store_entries")).toHaveLength(0);
    await page.evaluate(() => (window as unknown as { __fake: { settle: (c: string, a: object) => void } }).__fake.settle("refresh_store", {}));
    await page.getByText("Store is empty").waitFor();
    expect(await page.getByText("No items available yet. Check back later!").isVisible()).toBe(true);
    expect(o.errors.some((e) => e.startsWith("Failed to load store catalog:") && e.includes("no store list"))).toBe(true);
    await finish(o);
  });

  test("the Store opens on the first group that has items, unless a tab was chosen while the list loaded", async () => {
    const noOwn = { ...STORE, items: STORE.items.filter((i) => i.group !== "quorvane") };
    const o = await openStore({ store_entries: { value: noOwn } });
    const { page } = o;
    await expect.poll(() => cardIds(page)).toEqual(["g.rally", "g.blocks", "g.cross"]);
    expect(await page.getByTestId("store-view").getAttribute("data-group")).toBe("games");
    expect(await page.getByTestId("store-empty").count()).toBe(0);
    // The other tabs still show their own, empty or not.
    await page.getByTestId("store-tab-quorvane").click();
    await page.getByText("Store is empty").waitFor();
    await finish(o);

    const chosen = await openStore({ refresh_store: { pending: true }, store_entries: { value: noOwn } });
    await chosen.page.getByTestId("store-tab-apps").click();
    await settle(chosen.page, "refresh_store", { value: null });
    await expect.poll(() => cardIds(chosen.page)).toEqual(["a.paint"]);
    expect(await chosen.page.getByTestId("store-view").getAttribute("data-group")).toBe("apps");
    await finish(chosen);
  });

  test("tabs, categories and search narrow the cards; switching tabs clears the category", async () => {
    const o = await openStore();
    const { page } = o;
    await expect.poll(() => cardIds(page)).toEqual(["q.launcher"]);
    await page.getByTestId("store-tab-games").click();
    await expect.poll(() => cardIds(page)).toEqual(["g.rally", "g.blocks", "g.cross"]);
    await page.getByTestId("store-filter").click();
    // Only categories that items of this tab carry, in the list's order.
    expect(await page.getByTestId("store-filter-menu").locator("button").allTextContents()).toEqual(["Arcade", "Puzzle"]);
    await page.getByTestId("store-filter-menu").getByText("Puzzle").click();
    await expect.poll(() => cardIds(page)).toEqual(["g.blocks"]);
    expect(await page.getByTestId("store-filter-menu").count()).toBe(0);
    expect(await page.getByTestId("store-filter").textContent()).toBe("Puzzle");
    // The cross clears the category without opening the menu.
    await page.getByTestId("store-filter-clear").click();
    await expect.poll(() => cardIds(page)).toEqual(["g.rally", "g.blocks", "g.cross"]);
    expect(await page.getByTestId("store-filter-menu").count()).toBe(0);
    // A click outside closes an open menu.
    await page.getByTestId("store-filter").click();
    await page.getByRole("heading", { name: "Apps & Games" }).click();
    expect(await page.getByTestId("store-filter-menu").count()).toBe(0);

    await page.getByTestId("store-filter").click();
    await page.getByTestId("store-filter-menu").getByText("Arcade").click();
    await expect.poll(() => cardIds(page)).toEqual(["g.rally", "g.blocks"]);
    await page.getByTestId("store-tab-apps").click();
    await expect.poll(() => cardIds(page)).toEqual(["a.paint"]);
    expect(await page.getByTestId("store-filter").textContent()).toBe("Filter");

    // Search: trimmed, case-insensitive, on the name only.
    await page.getByTestId("store-tab-games").click();
    await page.getByRole("button", { name: "Search" }).click();
    await page.getByTestId("search").fill("  RALLY ");
    await expect.poll(() => cardIds(page)).toEqual(["g.rally", "g.cross"]);
    await page.getByTestId("search").fill("about");
    await page.getByText("No items found").waitFor();
    expect(await page.getByText("Try a different query").isVisible()).toBe(true);
    await finish(o);
  });

  test("cards: bucket art, the name where art is missing, the size, the tooltip and the title sizes", async () => {
    const o = await openStore();
    const { page } = o;
    await page.getByTestId("store-tab-games").click();
    const rally = page.locator('[data-testid=store-card][data-item-id="g.rally"]');
    await expect.poll(() => rally.locator("img[alt='Star Rally']").evaluate((i: HTMLImageElement) => i.complete && i.naturalWidth)).toBe(264);
    expect(harness.server.requests).toContain("/bucket/vendelo/games/g.rally.png");
    expect(await rally.getAttribute("title")).toBe("About Star Rally");
    expect(await rally.getByTestId("store-card-size").textContent()).toBe("12.5 MB");
    // No art anywhere: the logo box shows the name.
    const blocks = page.locator('[data-testid=store-card][data-item-id="g.blocks"]');
    await expect.poll(() => blocks.getByTestId("card-title").textContent()).toBe("Block Drop");
    await page.getByTestId("store-tab-apps").click();
    const title = page.locator('[data-testid=store-card][data-item-id="a.paint"]').getByTestId("card-title");
    expect(await title.evaluate((e) => getComputedStyle(e).fontSize)).toBe("16px");
    await finish(o);
  });

  test("an installed item is marked and not clickable; an item in the library with installed false can be installed", async () => {
    const lib = library([libItem("g.rally", "Star Rally", "GAME"), libItem("g.blocks", "Block Drop", "GAME", { installed: false })]);
    const o = await openStore({ auth_session: { value: { authenticated: true, user: { nickname: "N" } } } }, { library: lib });
    const { page } = o;
    await page.getByTestId("store-tab-games").click();
    const rally = page.locator('[data-testid=store-card][data-item-id="g.rally"]');
    await expect.poll(() => rally.getAttribute("data-installed")).toBe("true");
    expect(await rally.getByTestId("store-installed-badge").textContent()).toBe("Installed");
    expect(await rally.getAttribute("aria-disabled")).toBe("true");
    // Marked disabled for assistive technology; a pointer still presses it.
    await rally.click({ force: true });
    await page.locator('[data-testid=store-card][data-item-id="g.blocks"]').click();
    await expect.poll(() => o.calls("open_store_installer_window")).toEqual([{ item: STORE.items[2] }]);
    await finish(o);
  });

  test("cards take the focus by Tab and carry their names; Enter and Space open the installer; an installed card opens nothing", async () => {
    const lib = library([libItem("g.rally", "Star Rally", "GAME")]);
    const o = await openStore({ auth_session: { value: { authenticated: true, user: { nickname: "N" } } } }, { library: lib });
    const { page } = o;
    await page.getByTestId("store-tab-games").click();
    const rally = page.locator('[data-testid=store-card][data-item-id="g.rally"]');
    await expect.poll(() => rally.getAttribute("data-installed")).toBe("true");
    const focusedCard = () => page.evaluate(() => document.activeElement?.getAttribute("data-item-id") ?? null);
    // From the last tab on, Tab reaches the first card.
    await page.getByTestId("store-tab-apps").focus();
    for (let i = 0; i < 6 && (await focusedCard()) === null; i++) await page.keyboard.press("Tab");
    expect(await focusedCard()).toBe("g.rally");
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Block Drop" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Rally Cross" }).focus();
    await page.keyboard.press(" ");
    await expect.poll(async () => (await o.calls("open_store_installer_window")).length).toBe(2);
    expect(await o.calls("open_store_installer_window")).toEqual([{ item: STORE.items[2] }, { item: STORE.items[3] }]);
    await finish(o);
  });

  test("signed out: a click asks for a sign-in, which opens the installer for that item; closing the dialog opens nothing", async () => {
    const o = await openStore({ auth_login: { value: { nickname: "Zed" } } });
    const { page } = o;
    const card = page.locator('[data-testid=store-card][data-item-id="q.launcher"]');
    await card.click();
    await page.getByRole("dialog").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Close" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    expect(await o.calls("open_store_installer_window")).toHaveLength(0);

    await card.click();
    // Typed once the caret is in the field, as a user does: the dialog empties its fields as it opens.
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("signin-identifier");
    await page.getByLabel("Email или username").fill("zed@x.test");
    await page.getByLabel("Enter password").fill("pw");
    await page.getByTestId("signin-submit").click();
    await expect.poll(() => o.calls("open_store_installer_window")).toEqual([{ item: STORE.items[0] }]);
    // The sign-in set the session: no second check was needed before opening.
    expect(await o.calls("auth_session")).toHaveLength(3);
    await expect.poll(() => page.getByTestId("account-name").textContent()).toBe("Zed");
    await finish(o);
  });

  test("an install link that arrives while the list loads is handled once loading ends: its tab, then the install", async () => {
    const o = await openPage(harness.browser, harness.url, {
      answers: { store_entries: { value: STORE }, refresh_store: { pending: true }, auth_session: { value: { authenticated: true, user: {} } } } as never,
    });
    const { page } = o;
    await page.getByTestId("sidebar").waitFor();
    await o.emit("deep-link", "vendelo://install/a.paint");
    await page.getByText("Loading assets...").waitFor();
    expect(await o.calls("open_store_installer_window")).toHaveLength(0);
    await page.evaluate(() => (window as unknown as { __fake: { settle: (c: string, a: object) => void } }).__fake.settle("refresh_store", {}));
    await expect.poll(() => o.calls("open_store_installer_window")).toEqual([{ item: STORE.items[4] }]);
    expect(await page.getByTestId("store-view").getAttribute("data-group")).toBe("apps");
    // The same link again while the Store stays open does nothing; an unknown id only shows the Store.
    await o.emit("deep-link", "vendelo://install/a.paint");
    await o.emit("deep-link", "vendelo://install/nothing.here");
    await page.waitForTimeout(300);
    expect(await o.calls("open_store_installer_window")).toHaveLength(1);
    expect(await page.getByTestId("store-view").getAttribute("data-group")).toBe("apps");
    await finish(o);
  });
});
