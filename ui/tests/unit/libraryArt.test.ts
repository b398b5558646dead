import { afterEach, describe, expect, test, vi } from "vitest";
import { iconCandidates, logoCandidates, nameVariants, objectCandidates, soundCandidates, storeCoverCandidates, storeObjectCandidates } from "../../src/library/art";
import { launchItem, playLaunchSound, recentItems, recentOfType } from "../../src/library/launch";
import type { Item } from "../../src/library/item";

const B = "https://bucket.test/vendelo";
const EXTS = ["png", "jpg", "jpeg", "webp", "gif"];
const item = (over: Partial<Item> = {}): Item => ({ id: "cs2", name: "Counter-Strike 2", type: "GAME", gradient: ["#000000", "#ffffff"], installPath: "/g/cs2", ...over });

afterEach(() => {
  vi.restoreAllMocks();
  delete (window as { vendelo?: unknown }).vendelo;
});

describe("name variants", () => {
  test.each([
    ["Counter-Strike 2", "cs2", ["counterstrike2", "counter_strike_2", "counter-strike-2", "cs2"]],
    ["Dota 2", "dota2", ["dota2", "dota_2", "dota-2"]],
    ["Дота", "x", ["x"]],
    ["  A  ", "a", ["a"]],
    ["--Half--Life--", "hl", ["halflife", "half_life", "half-life", "hl"]],
    ["", "", []],
  ])("%j with id %j", (name, id, expected) => {
    expect(nameVariants(name, id)).toEqual(expected);
  });
});

describe("candidate lists", () => {
  test("a set path is the only logo, icon or object candidate", () => {
    const it = item({ logoPath: "/c/logo.png", iconPath: "/c/icon.png", objectPath: "/c/obj.png" });
    expect(logoCandidates(it, "/icon/exe.png", B)).toEqual(["/c/logo.png"]);
    expect(iconCandidates(it, "/icon/exe.png", B)).toEqual(["/c/icon.png"]);
    expect(objectCandidates(it, B)).toEqual(["/c/obj.png"]);
  });

  test("a logo tries the bucket by id, then the executable's icon, then the page's files per variant", () => {
    const list = logoCandidates(item(), "/x/exe.png", B);
    expect(list).toHaveLength(5 + 1 + 4 * 5);
    expect(list.slice(0, 5)).toEqual(EXTS.map((e) => `${B}/games/cs2.${e}`));
    expect(list[5]).toBe("/x/exe.png");
    expect(list.slice(6, 11)).toEqual(EXTS.map((e) => `/games/counterstrike2.${e}`));
    expect(list[25]).toBe("/games/cs2.gif");
  });

  test("logos lie under games for every type, icons under apps; no extra candidate means none", () => {
    const app = item({ type: "APP" });
    expect(logoCandidates(app, null, B)[0]).toBe(`${B}/games/cs2.png`);
    expect(iconCandidates(app, undefined, B)).toHaveLength(25);
    expect(iconCandidates(app, undefined, B)[5]).toBe("/apps/counterstrike2.png");
  });

  test("objects lie in the type's folder with an _object suffix", () => {
    expect(objectCandidates(item({ type: "APP" }), B).slice(0, 2)).toEqual([`${B}/apps/cs2_object.png`, `${B}/apps/cs2_object.jpg`]);
    expect(objectCandidates(item(), B)[5]).toBe("/games/counterstrike2_object.png");
  });

  test("an id with characters that mean something in an address is encoded", () => {
    expect(logoCandidates(item({ id: "a#b?c%d", name: "" }), null, B)[0]).toBe(`${B}/games/a%23b%3Fc%25d.png`);
  });

  test("store art: bucket, the page's files, then the cover when given", () => {
    const covers = storeCoverCandidates("sky", "APP", "https://x/cover.jpg", B);
    expect(covers).toHaveLength(11);
    expect(covers[0]).toBe(`${B}/apps/sky.png`);
    expect(covers[5]).toBe("/apps/sky.png");
    expect(covers[10]).toBe("https://x/cover.jpg");
    expect(storeCoverCandidates("sky", "GAME", "", B)).toHaveLength(10);
    expect(storeObjectCandidates("sky", "GAME", B)[9]).toBe("/games/sky_object.gif");
  });

  test("sound: the item's own file, the bucket in three formats, then the page's mp3 per variant", () => {
    expect(soundCandidates(item({ soundPath: "/c/s.ogg" }), B)).toEqual([
      "/c/s.ogg",
      `${B}/sounds/cs2.mp3`,
      `${B}/sounds/cs2.wav`,
      `${B}/sounds/cs2.ogg`,
      "/sounds/counterstrike2.mp3",
      "/sounds/counter_strike_2.mp3",
      "/sounds/counter-strike-2.mp3",
      "/sounds/cs2.mp3",
    ]);
  });
});

describe("launch", () => {
  function fakeBridge(answers: Record<string, () => Promise<unknown>>) {
    const calls: [string, unknown][] = [];
    (window as { vendelo?: unknown }).vendelo = {
      invoke: (cmd: string, args: unknown) => {
        calls.push([cmd, args]);
        return (answers[cmd] ?? (() => Promise.resolve(null)))();
      },
      assetUrl: (p: string) => "vendelo-asset://localhost/" + encodeURIComponent(p),
      pathSeparator: "/",
    };
    return calls;
  }

  test("the sound tries candidates until one plays; local paths go through the file protocol", async () => {
    fakeBridge({});
    const tried: string[] = [];
    await playLaunchSound(item({ soundPath: "/c/a b.mp3" }), async (src) => {
      tried.push(src);
      if (tried.length < 3) throw new Error("no");
    });
    expect(tried).toEqual(["vendelo-asset://localhost/%2Fc%2Fa%20b.mp3", "https://cdn.quorvane.com/vendelo/sounds/cs2.mp3", "https://cdn.quorvane.com/vendelo/sounds/cs2.wav"]);
  });

  test("with no playable sound one debug line is written", async () => {
    fakeBridge({});
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    await playLaunchSound(item({ id: "x", name: "" }), () => Promise.reject("unsupported"));
    expect(debug).toHaveBeenCalledTimes(1);
    expect(debug.mock.calls[0]).toEqual(['[sound] no playable source for item "x":', "unsupported"]);
  });

  test("records the launch, then starts the program without a working folder unless one is given", async () => {
    const calls = fakeBridge({});
    const play = vi.spyOn(window.HTMLMediaElement.prototype, "play").mockResolvedValue();
    await launchItem(item());
    await launchItem(item(), { args: ["-a"], workingDir: "/w" });
    expect(play).toHaveBeenCalledTimes(2);
    expect(calls).toEqual([
      ["record_launch", { id: "cs2" }],
      ["launch_app", { args: { path: "/g/cs2", args: [] } }],
      ["record_launch", { id: "cs2" }],
      ["launch_app", { args: { path: "/g/cs2", args: ["-a"], workingDir: "/w" } }],
    ]);
  });

  test("a failed record stops the launch with its text", async () => {
    const calls = fakeBridge({ record_launch: () => Promise.reject("library is read-only") });
    vi.spyOn(window.HTMLMediaElement.prototype, "play").mockResolvedValue();
    await expect(launchItem(item())).rejects.toBe("library is read-only");
    expect(calls.map(([c]) => c)).toEqual(["record_launch"]);
  });
});

describe("recently launched", () => {
  const at = (id: string, type: string, lastLaunched: number | null | undefined, over: Partial<Item> = {}) => item({ id, type, lastLaunched, ...over });

  test("newest first, without never-launched, hidden or uninstalled items, cut to the count", () => {
    const items = [
      at("a", "GAME", 5),
      at("b", "GAME", 0),
      at("c", "APP", 9),
      at("d", "GAME", 7, { hidden: true }),
      at("e", "GAME", 8, { installed: false }),
      at("f", "APP", null),
      at("g", "GAME", 6),
    ];
    expect(recentItems(items).map((i) => i.id)).toEqual(["c", "g", "a"]);
    expect(recentItems(items, 2).map((i) => i.id)).toEqual(["c", "g"]);
  });

  test("a type's list comes from the twice-count newest of all types", () => {
    const games = Array.from({ length: 12 }, (_, i) => at("g" + i, "GAME", 100 + i));
    const apps = [at("a1", "APP", 50), at("a2", "APP", 40)];
    expect(recentOfType([...apps, ...games], "APP")).toEqual([]);
    expect(recentOfType([...apps, ...games.slice(0, 10)], "APP").map((i) => i.id)).toEqual(["a1", "a2"]);
    expect(recentOfType(games, "GAME", 3).map((i) => i.id)).toEqual(["g11", "g10", "g9"]);
  });
});
