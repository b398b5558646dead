import { afterEach, describe, expect, test, vi } from "vitest";
import { readParams } from "../../src/frame/urlParams";
import { allowsNativeMenu } from "../../src/frame/contextMenu";
import { afterFirstPaint } from "../../src/frame/windowReady";
import { displayManifest, installerThemeFromSettings, manifestFromStoreItem } from "../../src/installer/manifest";
import { compactArgs, errorText, invoke } from "../../src/native";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (window as { vendelo?: unknown }).vendelo;
});

describe("URL parameters", () => {
  test.each([
    ["", { view: "", vdpkg: "", cover: "", storeItem: null }],
    ["?view=installer&vdpkg=%2Fa%2Bb.vdpkg&cover=", { view: "installer", vdpkg: "/a+b.vdpkg", cover: "", storeItem: null }],
    ["?view=installer&storeItem=not-json", { view: "installer", vdpkg: "", cover: "", storeItem: null }],
    ["?storeItem=%7B%22id%22%3A%22x%22%7D", { view: "", vdpkg: "", cover: "", storeItem: { id: "x" } }],
  ])("%j", (search, expected) => {
    expect(readParams(search)).toEqual(expected);
  });
});

describe("context menu rule", () => {
  test("inputs, text areas, editable elements and selected text keep the native menu", () => {
    document.body.innerHTML = `<input id="i"><textarea id="t"></textarea><div contenteditable="true"><b id="e">x</b></div><div contenteditable="false" id="n"></div><p id="p">text</p>`;
    const el = (id: string) => document.getElementById(id);
    expect(allowsNativeMenu(el("i"), "")).toBe(true);
    expect(allowsNativeMenu(el("t"), "")).toBe(true);
    expect(allowsNativeMenu(el("e"), "")).toBe(true);
    expect(allowsNativeMenu(el("n"), "")).toBe(false);
    expect(allowsNativeMenu(el("p"), "")).toBe(false);
    expect(allowsNativeMenu(el("p"), "tex")).toBe(true);
    expect(allowsNativeMenu(null, "")).toBe(false);
  });
});

describe("installer ready signal", () => {
  test("a hidden window signals without waiting for animation frames", async () => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    const raf = vi.spyOn(window, "requestAnimationFrame");
    const ready = vi.fn();
    afterFirstPaint(ready);
    await Promise.resolve();
    expect(ready).toHaveBeenCalledTimes(1);
    expect(raf).not.toHaveBeenCalled();
  });

  test("a visible window signals after two frames, once, even when the timer also fires", () => {
    vi.useFakeTimers();
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((cb) => frames.push(cb));
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    const ready = vi.fn();
    afterFirstPaint(ready);
    frames.shift()!(0);
    expect(ready).not.toHaveBeenCalled();
    frames.shift()!(0);
    expect(ready).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000);
    expect(ready).toHaveBeenCalledTimes(1);
  });

  test("frames that never come (a window not yet shown) still end in the signal", () => {
    vi.useFakeTimers();
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("visible");
    const ready = vi.fn();
    afterFirstPaint(ready);
    vi.advanceTimersByTime(499);
    expect(ready).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(ready).toHaveBeenCalledTimes(1);
  });

  test("a page that goes away first never signals", () => {
    vi.useFakeTimers();
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
    const ready = vi.fn();
    afterFirstPaint(ready)();
    vi.advanceTimersByTime(1000);
    expect(ready).not.toHaveBeenCalled();
  });
});

describe("manifests shown by the installer", () => {
  test("a store item fills id, name, version, type and gradient, with both shortcuts on", () => {
    const m = manifestFromStoreItem({ id: "s", name: "N", version: "1", type: "GAME", gradient: ["#1", "#2"], size: 99 });
    expect(m).toMatchObject({ id: "s", name: "N", version: "1", type: "GAME", gradient: ["#1", "#2"], size: 0, passwordHash: null, shortcuts: { desktop: true, startMenu: true } });
  });
  test("the package manifest wins, then the store item, then the default", () => {
    const pkg = manifestFromStoreItem({ name: "pkg" });
    expect(displayManifest(pkg, { name: "store" }).name).toBe("pkg");
    expect(displayManifest(null, { name: "store" }).name).toBe("store");
    expect(displayManifest(null, null)).toMatchObject({ name: "", type: "APP", gradient: ["#716AE7", "#5b54d1"], shortcuts: { desktop: false, startMenu: false } });
  });
  test.each([
    [{ settings: { installerTheme: "adaptive" } }, "adaptive"],
    [{ settings: { installerTheme: "ADAPTIVE" } }, "standard"],
    [{ settings: {} }, "standard"],
    [null, "standard"],
  ])("installer theme from %j", (lib, expected) => {
    expect(installerThemeFromSettings(lib)).toBe(expected);
  });
});

describe("command layer", () => {
  test.each([
    [new Error("boom"), "boom"],
    ["plain", "plain"],
    [42, "42"],
    [{ message: "msg" }, "msg"],
    [null, "null"],
  ])("rejection %j becomes %j", (reason, text) => {
    expect(errorText(reason)).toBe(text);
  });

  test("absent arguments are left out", () => {
    expect(compactArgs({ a: 1, b: undefined, c: null })).toEqual({ a: 1, c: null });
  });

  test("a rejected invoke rejects with the plain text; no arguments sends none", async () => {
    const calls: unknown[][] = [];
    (window as { vendelo?: unknown }).vendelo = {
      invoke: (...args: unknown[]) => {
        calls.push(args);
        return Promise.reject(new Error("Command nope not found"));
      },
    };
    // A name the native side does not know, sent anyway to see the rejection.
    await expect(invoke("nope" as "get_library")).rejects.toBe("Command nope not found");
    expect(calls).toEqual([["nope"]]);
  });

  test("without a shell every command fails plainly", async () => {
    await expect(invoke("get_library")).rejects.toBe("native bridge unavailable");
  });
});
