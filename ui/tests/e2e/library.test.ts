import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, gridIds, openPage, useBrowserHarness } from "./support/harness";
import { card, drag, libItem, library, quickDrag, storedOrder } from "./support/library";
import { openSettings } from "./support/settings";
import { storeItem } from "./support/store";

const harness = useBrowserHarness();

const fileUrl = (path: string) => harness.url + "/__file__/" + encodeURIComponent(path);

function artLibrary() {
  const c = harness.server.customDir;
  return library([
    libItem("logoed", "Logo Quest", "GAME"),
    libItem("own", "Own Art", "GAME", { logoPath: c + "/games/logo.svg", objectPath: c + "/games/object.svg" }),
    libItem("outside", "Outside Art Deluxe", "GAME", { logoPath: "/etc/outside.png" }),
    libItem("wide", "Wide", "GAME"),
    libItem("tall", "Tall", "GAME"),
    libItem("a1", "Paint Box", "APP", { iconPath: c + "/apps/icon.svg" }),
    libItem("noicon", "Terminal Helper App", "APP"),
    libItem("s1", "Store App", "APP", { source: "store" }),
    libItem("nopath", "No Path", "APP", { installPath: "" }),
    libItem("h1", "Hidden", "GAME", { hidden: true }),
    libItem("u1", "Uninstalled", "GAME", { installed: false }),
  ]);
}

/** The picture an image element ended on: its address and natural width (0 while none loaded). */
const loaded = (page: Page, selector: string) => page.locator(selector).evaluate((img: HTMLImageElement) => (img.complete && img.naturalWidth > 0 ? img.src : ""));

describe("cards and art", () => {
  test("bucket, custom-folder and fallback art; object layouts; the executable's icon asked once per item", async () => {
    const o = await openPage(harness.browser, harness.url, { library: artLibrary() });
    const { page } = o;
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["logoed", "own", "outside", "wide", "tall", "a1", "noicon", "s1", "nopath"]);
    const inAll = (id: string) => `[data-grid-key="all_all"] [data-item-id="${id}"] [data-testid=game-card]`;

    await expect.poll(() => loaded(page, inAll("logoed") + " img[alt='Logo Quest']")).toBe(harness.url + "/bucket/vendelo/games/logoed.png");
    await expect.poll(() => page.locator(inAll("logoed") + " img[alt='Logo Quest']").evaluate((e) => getComputedStyle(e).visibility)).toBe("visible");
    await expect.poll(() => loaded(page, inAll("own") + " img[alt='Own Art']")).toBe(fileUrl(harness.server.customDir + "/games/logo.svg"));
    await expect.poll(() => page.locator(inAll("own") + " [data-testid=object-art]").getAttribute("data-layout")).toBe("custom");
    await expect.poll(() => page.locator(inAll("wide") + " [data-testid=object-art]").getAttribute("data-layout")).toBe("wide");
    await expect.poll(() => page.locator(inAll("tall") + " [data-testid=object-art]").getAttribute("data-layout")).toBe("tall");

    // A set logo path is the only candidate: when it does not load, the name stands in, at 12 px past 15 characters.
    const outsideName = page.locator(inAll("outside") + " [data-testid=card-title]");
    await outsideName.waitFor();
    expect(await outsideName.evaluate((e) => getComputedStyle(e).fontSize)).toBe("12px");
    const asked = harness.server.requests.filter((r) => r.includes("/outside."));
    expect(asked.length).toBeGreaterThan(0);
    expect(new Set(asked)).toEqual(new Set(["/__file__//etc/outside.png"]));

    // Applications show their name and icon, or the icon square when none loads.
    await expect.poll(() => loaded(page, `${inAll("a1")} img[src*="icon.svg"]`)).toBe(fileUrl(harness.server.customDir + "/apps/icon.svg"));
    expect(await page.locator(inAll("a1") + " [data-testid=card-title]").evaluate((e) => getComputedStyle(e).fontSize)).toBe("24px");
    await page.locator(inAll("noicon") + " [data-testid=icon-fallback]").waitFor();
    expect(await page.locator(inAll("noicon") + " [data-testid=card-title]").evaluate((e) => getComputedStyle(e).fontSize)).toBe("16px");

    // Hidden and uninstalled items appear nowhere.
    expect(await page.locator("[data-item-id=h1], [data-item-id=u1]").count()).toBe(0);

    const icons = (await o.calls("extract_exe_icon")).map((a) => a?.id);
    expect([...icons].sort()).toEqual(["a1", "logoed", "noicon", "outside", "own", "tall", "wide"]);
    expect(await o.calls("extract_exe_icon")).toContainEqual({ id: "a1", exePath: "/opt/a1/run" });
    await finish(o);
  });

  test("a picture still on its way is not drawn; a game object still loading after 10 seconds is shown with the wide layout", async () => {
    const context = await harness.browser.newContext({ viewport: { width: 1280, height: 1600 }, reducedMotion: "reduce" });
    // The first candidates never answer.
    await context.route("**/bucket/vendelo/games/slow_object.png", () => {});
    await context.route("**/bucket/vendelo/games/slow.png", () => {});
    // Time stands still from the start, so the ten seconds are the test's own and not a loaded machine's.
    await context.clock.install({ time: 1_000_000 });
    await context.clock.pauseAt(1_001_000);
    // Not "load": when the library answers before that event, the pictures that never come would hold it forever.
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("slow", "Slow", "GAME")]),
      context,
      waitUntil: "domcontentloaded",
    });
    const art = o.page.locator(`[data-grid-key="all_all"] [data-item-id=slow] [data-testid=object-art]`);
    await card(o.page, "all_all", "slow").waitFor();
    const logo = o.page.locator(`[data-grid-key="all_all"] [data-item-id=slow] img[alt=Slow]`);
    expect(await logo.evaluate((e) => getComputedStyle(e).visibility)).toBe("hidden");
    await o.page.clock.runFor(9000);
    expect(await art.count()).toBe(0);
    await o.page.clock.runFor(1500);
    await expect.poll(() => art.getAttribute("data-layout")).toBe("wide");
    await finish(o);
  });

  test("an icon taken from the executable stands in when the item has no art of its own", async () => {
    const icon = harness.server.customDir + "/apps/icon.svg";
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("tool", "Tool", "APP")]),
      answers: { extract_exe_icon: { value: icon } },
    });
    await expect.poll(() => loaded(o.page, `[data-grid-key="all_all"] [data-item-id=tool] img[src*="icon.svg"]`)).toBe(fileUrl(icon));
    await finish(o);
  });

  test("dimmed gradients repaint every card at once, without loading the library again", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library([libItem("g", "Game", "GAME", { gradient: ["#ff0000", "#ffffff"] })]) });
    const { page } = o;
    const background = () => page.locator("[data-grid-key=all_all] [data-testid=game-card]").evaluate((e) => (e as HTMLElement).style.background);
    await expect.poll(background).toContain("rgb(255, 0, 0)");
    const loads = (await o.calls("get_library")).length;
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("dimmedGradientsChanged", { detail: true })));
    await expect.poll(background).toContain("rgb(163, 29, 29)");
    expect(await page.locator("[data-grid-key=games_all] [data-testid=game-card]").evaluate((e) => (e as HTMLElement).style.background)).toContain("rgb(163, 29, 29)");
    expect(await o.calls("get_library")).toHaveLength(loads);
    await finish(o);
  });
});

describe("launching", () => {
  // Plays only the built-in Dota sound, so the walk through the candidates is seen.
  const PLAY_SPY = `
    window.__played = [];
    HTMLMediaElement.prototype.play = function () {
      window.__played.push(this.src);
      return this.src === location.origin + "/sounds/dota2.mp3" ? Promise.resolve() : Promise.reject("unsupported");
    };`;
  const played = (page: Page) => page.evaluate(() => (window as unknown as { __played: string[] }).__played);

  test("a click plays the sound, records the launch, starts the program and reloads; no order is stored", async () => {
    const sound = harness.server.customDir + "/sounds/click.mp3";
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("dota2", "Dota 2", "GAME", { soundPath: sound }), libItem("g2", "Other", "GAME")]),
      initScript: PLAY_SPY,
    });
    const { page } = o;
    const debug: string[] = [];
    page.on("console", (m) => m.type() === "debug" && debug.push(m.text()));
    await card(page, "all_all", "dota2").waitFor();
    const loads = (await o.calls("get_library")).length;
    await card(page, "all_all", "dota2").click();
    await expect.poll(() => o.calls("launch_app")).toEqual([{ args: { path: "/opt/dota2/run", args: [] } }]);
    expect((await o.state()).log.filter((c) => c === "record_launch" || c === "launch_app")).toEqual(["record_launch", "launch_app"]);
    expect(await o.calls("record_launch")).toEqual([{ id: "dota2" }]);
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(loads + 1);
    await expect
      .poll(() => played(page))
      .toEqual([
        fileUrl(sound),
        harness.url + "/bucket/vendelo/sounds/dota2.mp3",
        harness.url + "/bucket/vendelo/sounds/dota2.wav",
        harness.url + "/bucket/vendelo/sounds/dota2.ogg",
        harness.url + "/sounds/dota2.mp3",
      ]);
    expect(debug).toEqual([]);
    expect(await storedOrder(page)).toBeNull();

    // Without a playable sound the launch still happens, and one debug line says so.
    await card(page, "all_all", "g2").click();
    await expect.poll(async () => (await o.calls("launch_app")).length).toBe(2);
    await expect.poll(() => debug).toEqual(['[sound] no playable source for item "g2": unsupported']);
    await finish(o);
  });

  test("a failed start is written to the console and the library is not loaded again", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("g", "Game", "GAME")]),
      answers: { launch_app: { error: "failed to launch /opt/g/run: No such file or directory" } },
      initScript: PLAY_SPY,
    });
    const errors: string[] = [];
    o.page.on("console", (m) => m.type() === "error" && !m.text().startsWith("Failed to load resource") && errors.push(m.text()));
    await card(o.page, "all_all", "g").waitFor();
    const loads = (await o.calls("get_library")).length;
    await card(o.page, "all_all", "g").click();
    await expect.poll(() => errors).toEqual(["Launch failed: failed to launch /opt/g/run: No such file or directory"]);
    expect(await o.calls("get_library")).toHaveLength(loads);
    await finish(o);
  });
});

describe("reordering", () => {
  // Tall enough that every section is on screen and nothing scrolls while dragging.
  const viewport = { width: 1280, height: 2400 };
  const six = () =>
    library([
      libItem("g1", "Alpha", "GAME"),
      libItem("g2", "Bravo", "GAME"),
      libItem("g3", "Charlie", "GAME"),
      libItem("g4", "Delta", "GAME"),
      libItem("a1", "Echo", "APP"),
      libItem("a2", "Foxtrot", "APP"),
    ]);

  test("a drag onto another card reorders and stores that section's order only; the trailing click never launches; the order survives a reload", async () => {
    const o = await openPage(harness.browser, harness.url, { library: six(), viewport });
    const { page } = o;
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1", "g2", "g3", "g4", "a1", "a2"]);
    await drag(page, card(page, "all_all", "g1"), card(page, "all_all", "g3"), "g3");
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g2", "g3", "g1", "g4", "a1", "a2"]);
    expect(await storedOrder(page)).toEqual({ all_all: ["g2", "g3", "g1", "g4", "a1", "a2"] });
    // The games row keeps its own order.
    expect(await gridIds(page, "games_all")).toEqual(["g1", "g2", "g3", "g4"]);
    await drag(page, card(page, "games_all", "g4"), card(page, "games_all", "g1"), "g1");
    await expect.poll(() => gridIds(page, "games_all")).toEqual(["g4", "g1", "g2", "g3"]);
    expect(await storedOrder(page)).toEqual({ all_all: ["g2", "g3", "g1", "g4", "a1", "a2"], games_all: ["g4", "g1", "g2", "g3"] });
    expect(await o.calls("record_launch")).toEqual([]);
    expect(await o.calls("launch_app")).toEqual([]);

    await page.reload();
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g2", "g3", "g1", "g4", "a1", "a2"]);
    expect(await gridIds(page, "games_all")).toEqual(["g4", "g1", "g2", "g3"]);
    expect(await gridIds(page, "apps_all")).toEqual(["a1", "a2"]);
    await finish(o);
  });

  test("quick and slow drags onto the first, a middle and the last card land exactly there", async () => {
    // Two rows of the all grid: five cards, then three.
    const ids = ["g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8"];
    const o = await openPage(harness.browser, harness.url, { library: library(ids.map((id, i) => libItem(id, "Game " + (i + 1), "GAME"))), viewport });
    const { page } = o;
    let order = ids.slice();
    await expect.poll(() => gridIds(page, "all_all")).toEqual(order);
    const moves: [from: number, to: number, quick: boolean][] = [
      [0, 3, true],
      [0, 3, true],
      [0, 3, true],
      [1, 4, true],
      [0, 7, true],
      [6, 0, true],
      [0, 3, false],
      [2, 7, false],
      [5, 0, false],
    ];
    for (const [from, to, quick] of moves) {
      const [source, target] = [card(page, "all_all", order[from]), card(page, "all_all", order[to])];
      if (quick) await quickDrag(page, source, target);
      else await drag(page, source, target, order[to]);
      const moved = order[from];
      order = order.filter((id) => id !== moved);
      order.splice(to, 0, moved);
      await expect.poll(() => gridIds(page, "all_all"), { message: `${quick ? "quick" : "slow"} drag from ${from} to ${to}` }).toEqual(order);
    }
    expect((await storedOrder(page))?.all_all).toEqual(order);
    expect(await o.calls("launch_app")).toEqual([]);
    await finish(o);
  });

  test("a press that moves less than 8 pixels is a click; a drop on the card itself or outside every card stores nothing", async () => {
    const o = await openPage(harness.browser, harness.url, { library: six(), viewport });
    const { page } = o;
    const g2 = card(page, "all_all", "g2");
    await g2.waitFor();
    await drag(page, g2, { dx: 40, dy: 0 }, "g2");
    await drag(page, g2, { dx: 0, dy: 400 }, "");
    expect(await storedOrder(page)).toBeNull();
    expect(await o.calls("launch_app")).toEqual([]);
    await drag(page, g2, { dx: 5, dy: 0 });
    await expect.poll(() => o.calls("launch_app")).toEqual([{ args: { path: "/opt/g2/run", args: [] } }]);
    expect(await storedOrder(page)).toBeNull();
    await finish(o);
  });

  test("a drop while searching stores the shown ids; with the search cleared the others follow in library order", async () => {
    const o = await openPage(harness.browser, harness.url, { library: six(), viewport });
    const { page } = o;
    await card(page, "all_all", "g1").waitFor();
    await page.getByRole("button", { name: "Search" }).click();
    await page.getByTestId("search").fill("a");
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1", "g2", "g3", "g4"]);
    await drag(page, card(page, "all_all", "g4"), card(page, "all_all", "g1"), "g1");
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g4", "g1", "g2", "g3"]);
    expect((await storedOrder(page))?.all_all).toEqual(["g4", "g1", "g2", "g3"]);
    await page.getByTestId("search-close").click();
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g4", "g1", "g2", "g3", "a1", "a2"]);
    await finish(o);
  });

  test("a stored order that names ids no longer in the library ignores them; new items come after the ordered ones", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: six(),
      viewport,
      storage: { vendelo_order: JSON.stringify({ all_all: ["gone", "a2", "g3"], games_games: ["g2"] }) },
    });
    await expect.poll(() => gridIds(o.page, "all_all")).toEqual(["a2", "g3", "g1", "g2", "g4", "a1"]);
    await o.page.getByTestId("collection-games").click();
    await expect.poll(() => gridIds(o.page, "games_games")).toEqual(["g2", "g1", "g3", "g4"]);
    await finish(o);
  });
});

describe("keyboard and scrolling", () => {
  test("Enter and Space on a focused card launch it once per press; keys in its menu are the menu's", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library([libItem("g1", "Alpha", "GAME"), libItem("g2", "Bravo", "GAME")]) });
    const { page } = o;
    const launched = async () => (await o.calls("launch_app")).map((c) => (c?.args as { path: string }).path);
    await card(page, "all_all", "g1").focus();
    await page.keyboard.press("Enter");
    await expect.poll(launched).toEqual(["/opt/g1/run"]);
    await card(page, "all_all", "g2").focus();
    const scrolled = () => page.getByTestId("library-view").evaluate((e) => e.scrollTop);
    const before = await scrolled();
    await page.keyboard.press(" ");
    await expect.poll(launched).toEqual(["/opt/g1/run", "/opt/g2/run"]);
    // Space would otherwise scroll the library.
    expect(await scrolled()).toBe(before);
    // A held key repeats; the card starts once.
    await page.keyboard.down("Enter");
    await page.keyboard.down("Enter");
    await page.keyboard.up("Enter");
    await expect.poll(launched).toEqual(["/opt/g1/run", "/opt/g2/run", "/opt/g2/run"]);

    await card(page, "all_all", "g1").click({ button: "right" });
    await page.getByTestId("card-menu-open-location").focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => o.calls("show_in_folder")).toEqual([{ path: "/opt/g1/run" }]);
    expect(await launched()).toEqual(["/opt/g1/run", "/opt/g2/run", "/opt/g2/run"]);
    await finish(o);
  });

  test("another collection and a settings Save start the library at the top; so does another Store group", async () => {
    const games = Array.from({ length: 300 }, (_, i) => libItem("g" + i, "Game " + i, "GAME"));
    const o = await openPage(harness.browser, harness.url, {
      library: library(games),
      answers: {
        store_entries: { value: { categories: [], items: Array.from({ length: 60 }, (_, i) => storeItem("s" + i, i < 30 ? "games" : "apps", "Store " + i)) } },
        refresh_store: { value: null },
      },
    });
    const { page } = o;
    const view = page.getByTestId("library-view");
    const scrolledDown = async (testId: string) => {
      await page.getByTestId(testId).evaluate((e) => (e.scrollTop = e.scrollHeight));
      await expect.poll(() => page.getByTestId(testId).evaluate((e) => e.scrollTop)).toBeGreaterThan(500);
    };
    const top = (testId: string) => page.getByTestId(testId).evaluate((e) => e.scrollTop);
    await card(page, "all_all", "g0").waitFor();

    await scrolledDown("library-view");
    await page.getByTestId("collection-games").click();
    await expect.poll(() => top("library-view")).toBe(0);
    // The first cards are drawn at once, not only after a later scroll.
    await card(page, "games_games", "g0").waitFor();
    expect(await view.getByRole("heading", { level: 2 }).first().isVisible()).toBe(true);

    await scrolledDown("library-view");
    await openSettings(page);
    await page.getByTestId("settings-save").click();
    await page.getByTestId("settings-dialog").waitFor({ state: "detached" });
    await expect.poll(() => top("library-view")).toBe(0);

    await page.getByTestId("menu-store").click();
    await page.getByTestId("store-tab-games").click();
    await page.getByTestId("store-card").first().waitFor();
    await scrolledDown("store-view");
    await page.getByTestId("store-tab-apps").click();
    await expect.poll(() => top("store-view")).toBe(0);
    await finish(o);
  });
});

describe("the main page around the library", () => {
  test("a stored default collection takes over once the library has arrived", async () => {
    const lib = library([libItem("g1", "Alpha", "GAME"), libItem("a1", "Echo", "APP")], { defaultCollection: "games" });
    const o = await openPage(harness.browser, harness.url, { answers: { get_library: { pending: true }, refresh_catalog: { pending: true } } });
    const { page } = o;
    const main = page.getByTestId("main-area");
    await page.getByTestId("library-loading").waitFor();
    expect(await page.getByTestId("library-loading").textContent()).toBe("Loading assets...");
    expect(await main.getAttribute("data-active-collection")).toBe("all");
    await page.evaluate((value) => (window as unknown as { __fake: { settle: (c: string, a: unknown) => void } }).__fake.settle("get_library", { value }), lib);
    await expect.poll(() => main.getAttribute("data-active-collection")).toBe("games");
    expect(await gridIds(page, "games_games")).toEqual(["g1"]);
    await finish(o);
  });

  test("favorites as the default collection shows an empty library area", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library([libItem("g1", "Alpha", "GAME")], { defaultCollection: "favorites" }) });
    await expect.poll(() => o.page.getByTestId("main-area").getAttribute("data-active-collection")).toBe("favorites");
    expect(await o.page.getByTestId("library-grid").count()).toBe(0);
    await finish(o);
  });

  test("a right click on a card opens its menu at the pointer, from which the editor and the profiles open", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library([libItem("g1", "Alpha", "GAME")]), viewport: { width: 1280, height: 1600 } });
    const { page } = o;
    await card(page, "all_all", "g1").click({ button: "right", position: { x: 20, y: 30 } });
    const menu = page.getByTestId("card-menu");
    const box = (await card(page, "all_all", "g1").boundingBox())!;
    const at = (await menu.boundingBox())!;
    expect([Math.round(at.x), Math.round(at.y)]).toEqual([Math.round(box.x + 20), Math.round(box.y + 30)]);
    expect(await menu.locator("button").allTextContents()).toEqual([
      "Launch",
      "Manage launch profiles...",
      "Open Location",
      "Add to Collection",
      "Change to App",
      "Edit",
      "Hide from Launcher",
      "Uninstall",
    ]);
    await page.getByTestId("card-menu-edit").click();
    expect(await page.getByTestId("dialog-title").textContent()).toBe("Edit: Alpha");
    await page.keyboard.press("Escape");
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    await card(page, "all_all", "g1").click({ button: "right" });
    await page.getByTestId("card-menu-profiles").click();
    await page.getByTestId("launch-profiles").waitFor();
    expect(await o.calls("launch_app")).toEqual([]);
    await finish(o);
  });

  test("a menu opened at the window's corner stays inside it", async () => {
    const o = await openPage(harness.browser, harness.url, { library: library([libItem("g1", "Alpha", "GAME")]), viewport: { width: 1100, height: 720 } });
    const { page } = o;
    const c = (await card(page, "all_all", "g1").boundingBox())!;
    await page.mouse.move(c.x + 10, c.y + 10);
    await page.evaluate(() => {
      const target = document.querySelector("[data-grid-key=all_all] [data-testid=sortable-card]")!;
      target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 1090, clientY: 710 }));
    });
    const at = (await page.getByTestId("card-menu").boundingBox())!;
    expect([at.x, at.y]).toEqual([1100 - 232, 720 - 320]);
    await finish(o);
  });
});

describe("uninstall links", () => {
  const lib = () => library([libItem("x y", "X Y", "GAME"), libItem("keep", "Keep", "GAME")]);
  const plan = { method: "store", target: "/opt/x y", display: "/opt/x y" };

  test("a start-up link shows the confirmation once the library has loaded; cancelling uninstalls nothing", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: lib(),
      answers: { take_deep_links: { value: ["vendelo://uninstall/x%20y"] }, find_uninstaller: { value: plan } },
    });
    const { page } = o;
    await page.getByTestId("confirm-dialog").waitFor();
    expect(await page.getByTestId("confirm-title").textContent()).toBe("Uninstall X Y?");
    expect(await page.getByTestId("confirm-dialog").textContent()).toContain("This permanently deletes the app and all of its files from the folder below.");
    expect(await page.getByTestId("confirm-ok").textContent()).toBe("Delete");
    expect(await o.calls("find_uninstaller")).toEqual([{ id: "x y" }]);
    await page.getByTestId("confirm-cancel").click();
    await page.getByTestId("confirm-dialog").waitFor({ state: "detached" });
    expect(await o.calls("uninstall_item")).toEqual([]);
    await finish(o);
  });

  test("confirming runs the plan and reloads; a failure keeps the dialog open", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: lib(),
      answers: {
        find_uninstaller: { value: { method: "uninstaller", target: "/opt/x y/unins.exe", display: "X Y uninstaller" } },
        uninstall_item: [{ error: "uninstaller exited 2" }, { value: null }],
      },
    });
    const { page } = o;
    const errors: string[] = [];
    page.on("console", (m) => m.type() === "error" && !m.text().startsWith("Failed to load resource") && errors.push(m.text()));
    await card(page, "all_all", "keep").waitFor();
    await o.emit("deep-link", "vendelo://uninstall/x%20y");
    await page.getByTestId("confirm-dialog").waitFor();
    expect(await page.getByTestId("confirm-ok").textContent()).toBe("Uninstall");
    expect(await page.getByTestId("confirm-dialog").textContent()).toContain("This launches the app's own uninstaller.");
    await page.getByTestId("confirm-ok").click();
    await expect.poll(() => errors).toEqual(["Uninstall failed: uninstaller exited 2"]);
    expect(await page.getByTestId("confirm-dialog").isVisible()).toBe(true);
    const loads = (await o.calls("get_library")).length;
    await page.getByTestId("confirm-ok").click();
    await page.getByTestId("confirm-dialog").waitFor({ state: "detached" });
    expect((await o.calls("uninstall_item"))[1]).toEqual({ id: "x y", method: "uninstaller", target: "/opt/x y/unins.exe" });
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(loads + 1);
    await finish(o);
  });

  test.each([
    ["an id not in the library", "vendelo://uninstall/nobody", plan, 0],
    ["a plan without a way to uninstall", "vendelo://uninstall/keep", { method: "none", target: "", display: "" }, 1],
  ])("%s shows nothing", async (_, url, answer, asked) => {
    const o = await openPage(harness.browser, harness.url, { library: lib(), answers: { take_deep_links: { value: [url] }, find_uninstaller: { value: answer } } });
    await card(o.page, "all_all", "keep").waitFor();
    await expect.poll(async () => (await o.calls("find_uninstaller")).length).toBe(asked);
    // Let an answer that would open the dialog arrive first.
    await o.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    expect(await o.page.getByTestId("confirm-dialog").count()).toBe(0);
    await finish(o);
  });
});

describe("a large library", () => {
  test("only the cards near the viewport are drawn; scrolling brings the others, and the last one launches", async () => {
    const items = Array.from({ length: 3000 }, (_, i) => libItem("g" + i, "Game " + i, i % 3 === 0 ? "APP" : "GAME"));
    // Not "load": the pictures of the first screenful of cards hold that event, for long on a loaded machine.
    const o = await openPage(harness.browser, harness.url, {
      library: library(items),
      answers: { extract_exe_icon: { error: "not a program" } },
      waitUntil: "domcontentloaded",
    });
    const { page } = o;
    await card(page, "all_all", "g0").waitFor();
    const drawn = await page.locator("[data-testid=sortable-card]").count();
    expect(drawn).toBeLessThan(200);
    // The grid still has the height of all its rows.
    const height = await page.locator("[data-grid-key=all_all] [data-testid=grid-cards] > div").evaluate((e) => e.getBoundingClientRect().height);
    expect(height).toBe(600 * 280 - 64);
    await page.getByTestId("library-view").evaluate((e) => e.scrollTo(0, e.scrollHeight));
    const last = card(page, "all_all", "g2999");
    await last.waitFor();
    expect(await card(page, "all_all", "g0").count()).toBe(0);
    await last.click();
    await expect.poll(() => o.calls("launch_app")).toEqual([{ args: { path: "/opt/g2999/run", args: [] } }]);
    // A row draws only what its own scrolling shows.
    const row = page.locator("[data-grid-key=games_all] [data-testid=grid-cards]");
    await page.getByTestId("library-view").evaluate((e) => e.scrollTo(0, 0));
    await row.evaluate((e) => e.scrollTo(e.scrollWidth, 0));
    await card(page, "games_all", "g2998").waitFor();
    expect(await card(page, "games_all", "g1").count()).toBe(0);
    await finish(o);
  });
});
