import { describe, expect, test } from "vitest";
import { finish, gridIds, openPage, useBrowserHarness } from "./support/harness";
import { openSettings, showPalette } from "./support/settings";
import { STORE } from "./support/store";

const harness = useBrowserHarness();

describe("main window start-up", () => {
  test("loads the library twice around the catalog refresh, asks for the session once and shows the items", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    await expect.poll(() => page.title()).toBe("Vendelo");
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1", "a1"]);
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(2);
    expect(await o.calls("refresh_catalog")).toHaveLength(1);
    expect(await o.calls("auth_session")).toHaveLength(1);
    await expect.poll(() => page.getByTestId("account-name").textContent()).toBe("Guest");
    expect(await page.getByTestId("account-status").textContent()).toBe("Sign in");
    expect((await o.state()).argErrors).toEqual([]);
    await finish(o);
  });

  test("a failed catalog refresh loads the library once; library-changed reloads it", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { refresh_catalog: { error: "catalog unreadable" } } });
    await o.page.getByText("Paint Box").first().waitFor();
    expect(await o.calls("get_library")).toHaveLength(1);
    await o.emit("library-changed", null);
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(2);
    await finish(o);
  });

  test("deep links: queued ones are taken once after subscribing, later ones arrive by event", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { take_deep_links: { value: ["vendelo://install/abc"] } } });
    const main = o.page.getByTestId("main-area");
    await expect.poll(() => o.page.getByTestId("store-view").getAttribute("data-focus-item")).toBe("abc");
    expect(await main.getAttribute("data-active-menu")).toBe("store");
    expect(await o.calls("take_deep_links")).toHaveLength(1);
    const log = (await o.state()).log;
    expect(log.indexOf("listen:deep-link")).toBeGreaterThanOrEqual(0);
    expect(log.indexOf("listen:deep-link")).toBeLessThan(log.indexOf("take_deep_links"));
    // Back in the library, a second install link switches to the Store again and moves the focus.
    await o.page.getByTestId("menu-library").click();
    await o.page.getByTestId("library-view").waitFor();
    await o.emit("deep-link", "vendelo://install/xyz");
    await expect.poll(() => o.page.getByTestId("store-view").getAttribute("data-focus-item")).toBe("xyz");
    await o.emit("deep-link", "vendelo://open/xyz");
    await o.emit("deep-link", "vendelo://install/%E0%A4%A");
    expect(await o.page.getByTestId("store-view").getAttribute("data-focus-item")).toBe("xyz");
    expect(await o.calls("take_deep_links")).toHaveLength(1);
    await finish(o);
  });

  test("a link that arrives after the Store draws its list but before its effects run is still followed", async () => {
    const o = await openPage(harness.browser, harness.url, {
      answers: { take_deep_links: { value: ["vendelo://install/abc"] }, refresh_store: { pending: true }, store_entries: { value: STORE } },
    });
    const view = o.page.getByTestId("store-view");
    await expect.poll(() => view.getAttribute("data-focus-item")).toBe("abc");
    // A mutation observer's callback runs after the commit that draws the cards and before
    // the effects that act on the first link.
    await o.page.evaluate(() => {
      const fake = (window as unknown as { __fake: { emit(n: string, p: unknown): void; settle(c: string, a: object): void } }).__fake;
      const observer = new MutationObserver(() => {
        if (!document.querySelector("[data-testid=store-card]")) return;
        observer.disconnect();
        fake.emit("deep-link", "vendelo://install/xyz");
      });
      observer.observe(document.body, { childList: true, subtree: true });
      fake.settle("refresh_store", {});
    });
    await expect.poll(() => view.getAttribute("data-focus-handled")).toBe("xyz");
    expect(await view.getAttribute("data-focus-item")).toBe("");
    await finish(o);
  });

  test("a library that cannot be loaded shows the command's text and Retry loads again", async () => {
    const o = await openPage(harness.browser, harness.url, {
      answers: { get_library: [{ error: "failed to read data.velk" }, { value: { items: [], settings: {} } }], refresh_catalog: { error: "offline" } },
    });
    const line = o.page.getByTestId("library-error");
    await line.waitFor();
    expect(await line.evaluate((e) => e.className)).toContain("text-red-500");
    expect(await line.textContent()).toBe("Error loading library: failed to read data.velk Retry");
    await o.page.getByTestId("library-retry").click();
    await o.page.getByTestId("grid-empty").first().waitFor();
    expect(await o.calls("get_library")).toHaveLength(2);
    expect(await line.count()).toBe(0);
    await finish(o);
  });
});

describe("installer window start-up", () => {
  test("without a package or store item it keeps showing the loading text and signals ready once", async () => {
    const o = await openPage(harness.browser, harness.url, { path: "/?view=installer" });
    await o.page.getByText("Loading assets...").waitFor();
    await expect.poll(async () => (await o.calls("installer_window_ready")).length).toBe(1);
    await o.page.waitForTimeout(700);
    expect(await o.calls("installer_window_ready")).toHaveLength(1);
    expect(await o.calls("read_vdpkg_manifest")).toHaveLength(0);
    expect(await o.page.getByText("Loading assets...").isVisible()).toBe(true);
    await finish(o);
  });

  test("a window created hidden, where animation frames never run, still signals ready", async () => {
    const o = await openPage(harness.browser, harness.url, {
      path: "/?view=installer",
      initScript: `Object.defineProperty(document, "visibilityState", { get: () => "hidden" });
        window.requestAnimationFrame = () => 0;`,
    });
    await o.page.getByText("Loading assets...").waitFor();
    await expect.poll(async () => (await o.calls("installer_window_ready")).length).toBe(1);
    await finish(o);
  });

  test("a store item that is not JSON counts as absent, so the package manifest is read", async () => {
    const manifest = {
      id: "p",
      name: "Pkg Game",
      version: "1.2",
      type: "GAME",
      gradient: ["#000000", "#ffffff"],
      executable: "",
      size: 5,
      deps: [],
      shortcuts: { desktop: true, startMenu: false },
      preInstall: "",
      postInstall: "",
      passwordHash: null,
    };
    const o = await openPage(harness.browser, harness.url, {
      path: "/?view=installer&storeItem=not-json&vdpkg=%2Fx.vdpkg",
      answers: { read_vdpkg_manifest: { value: manifest } },
    });
    await o.page.getByTestId("installer-flow").waitFor();
    expect(await o.calls("read_vdpkg_manifest")).toEqual([{ path: "/x.vdpkg" }]);
    expect(await o.page.getByTestId("installer-titlebar").textContent()).toContain("Install — Pkg Game");
    await finish(o);
  });

  test("an unreadable package shows the error text in red and the window is still signalled ready", async () => {
    const o = await openPage(harness.browser, harness.url, {
      path: "/?view=installer&vdpkg=%2Fbad.vdpkg",
      answers: { read_vdpkg_manifest: { error: "not a valid .vdpkg file" } },
    });
    const error = o.page.getByTestId("installer-error");
    await error.waitFor();
    expect(await error.textContent()).toBe("not a valid .vdpkg file");
    expect(await error.evaluate((e) => e.className)).toContain("text-red-500");
    await expect.poll(async () => (await o.calls("installer_window_ready")).length).toBe(1);
    await finish(o);
  });

  test.each([
    ["adaptive", "adaptive"],
    ["Adaptive", "standard"],
    ["standard", "standard"],
  ])("installer theme setting %s gives %s", async (setting, expected) => {
    const o = await openPage(harness.browser, harness.url, {
      path: "/?view=installer",
      answers: { get_library: { value: { items: [], settings: { installerTheme: setting } } } },
    });
    await expect.poll(() => o.page.getByTestId("installer-root").getAttribute("data-installer-theme")).toBe(expected);
    await finish(o);
  });

  test("a failing library keeps the standard installer theme", async () => {
    const o = await openPage(harness.browser, harness.url, { path: "/?view=installer", answers: { get_library: { error: "boom" } } });
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(1);
    expect(await o.page.getByTestId("installer-root").getAttribute("data-installer-theme")).toBe("standard");
    await finish(o);
  });

  test("a store item shows the flow with the item's name, no manifest is read", async () => {
    const item = encodeURIComponent(JSON.stringify({ id: "s1", name: "Sky+Sea", version: "2.0", type: "APP", gradient: ["#101010", "#202020"], cover: "" }));
    const o = await openPage(harness.browser, harness.url, { path: `/?view=installer&storeItem=${item}&vdpkg=%2Fx.vdpkg` });
    await o.page.getByTestId("installer-flow").waitFor();
    expect(await o.page.getByTestId("installer-titlebar").textContent()).toContain("Install — Sky+Sea");
    expect(await o.calls("read_vdpkg_manifest")).toHaveLength(0);
    await finish(o);
  });
});

describe("context menu rule", () => {
  test("only inputs and selected text keep the web view's menu", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    const title = page.getByRole("heading", { name: "My Library" });
    await title.waitFor();
    await page.evaluate(() => {
      (window as unknown as { __prevented: boolean[] }).__prevented = [];
      window.addEventListener("contextmenu", (e) => (window as unknown as { __prevented: boolean[] }).__prevented.push(e.defaultPrevented));
    });
    const prevented = () => page.evaluate(() => (window as unknown as { __prevented: boolean[] }).__prevented.slice(-1)[0]);

    await openSettings(page);
    await showPalette(page);
    await page.getByTestId("color-primary").locator("input[type=text]").click({ button: "right" });
    expect(await prevented()).toBe(false);
    await page.getByTestId("settings-cancel").click();
    await page.getByTestId("settings-dialog").waitFor({ state: "detached" });

    await title.click({ button: "right" });
    expect(await prevented()).toBe(true);

    await title.selectText();
    await title.click({ button: "right" });
    expect(await prevented()).toBe(false);
    await finish(o);
  });
});
