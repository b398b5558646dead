import { afterEach, describe, expect, test, vi } from "vitest";
import type { Item } from "../../src/library/item";
import { bannerItems, interleaveRecent, usesLaunchWording } from "../../src/library/recent/recentRows";
import { startPolling } from "../../src/status/poller";
import { percentText, readStats, statLines } from "../../src/status/statsFormat";

const g = (n: number) => Array.from({ length: n }, (_, i) => "G" + i);
const a = (n: number) => Array.from({ length: n }, (_, i) => "A" + i);

describe("the mixed banner row", () => {
  test.each([
    [g(8), [], g(6)],
    [g(3), a(3), ["G0", "A0", "G1", "A1", "G2", "A2"]],
    [g(1), a(7), ["G0", "A0", "A1", "A2", "A3", "A4"]],
    [g(5), a(5), ["G0", "A0", "G1", "A1", "G2", "A2"]],
    [[], [], []],
  ])("%j and %j", (games, apps, want) => {
    expect(interleaveRecent(games, apps)).toEqual(want);
  });
});

describe("the banner rows' items", () => {
  const item = (id: string, type: "GAME" | "APP", lastLaunched: number, over: Partial<Item> = {}): Item => ({
    id,
    name: id,
    type,
    gradient: ["#000000", "#111111"],
    installPath: "",
    lastLaunched,
    ...over,
  });

  test("twelve applications launched after every game leave the games row empty", () => {
    const items = [...Array.from({ length: 12 }, (_, i) => item("app" + i, "APP", 100 + i)), ...Array.from({ length: 8 }, (_, i) => item("game" + i, "GAME", 1 + i))];
    expect(bannerItems(items, "play")).toEqual([]);
    expect(bannerItems(items, "launch").map((i) => i.id)).toEqual(["app11", "app10", "app9", "app8", "app7", "app6"]);
    expect(bannerItems(items, "mixed").map((i) => i.id)).toEqual(["app11", "app10", "app9", "app8", "app7", "app6"]);
  });

  test("newest first; never launched, hidden and uninstalled items never", () => {
    const items = [
      item("old", "GAME", 5),
      item("new", "GAME", 9),
      item("never", "GAME", 0),
      item("hid", "GAME", 20, { hidden: true }),
      item("gone", "APP", 30, { installed: false }),
      item("app", "APP", 7),
    ];
    expect(bannerItems(items, "mixed").map((i) => i.id)).toEqual(["new", "app", "old"]);
  });

  test.each([
    ["mixed", "APP", true],
    ["mixed", "GAME", false],
    ["launch", "GAME", true],
    ["launch", "APP", true],
    ["play", "APP", false],
  ] as const)("variant %s, type %s: launch wording %s", (variant, type, launch) => {
    expect(usesLaunchWording(variant, type)).toBe(launch);
  });
});

describe("status figures", () => {
  const line = (stats: Partial<ReturnType<typeof readStats>>, key: string) => {
    const l = statLines(readStats(stats)).find((x) => x.key === key)!;
    return [l.used + " / " + l.total + " " + l.unit, percentText(l.percentage)];
  };
  test.each([
    [{ cpuUsage: 12.34 }, "cpu", ["12.3 / 100 %", "12%"]],
    [{ memoryUsed: 8482560000, memoryTotal: 17072365568 }, "ram", ["7.9 / 15.9 GB", "50%"]],
    // A total of 0 (not measured) shows 0 %, never NaN.
    [{ diskUsed: 5e9, diskTotal: 0 }, "disk", ["4.7 / 0.0 GB", "0%"]],
    [{}, "ram", ["0.0 / 0.0 GB", "0%"]],
    // Percentages outside 0..100 are clamped.
    [{ cpuUsage: 150 }, "cpu", ["150.0 / 100 %", "100%"]],
  ])("%j, %s", (stats, key, want) => {
    expect(line(stats, key)).toEqual(want);
  });

  test("members missing, null or not numbers count as 0", () => {
    expect(readStats({ cpuUsage: null, memoryUsed: "5", diskTotal: Number.NaN, diskUsed: 3 })).toEqual({ cpuUsage: 0, memoryUsed: 0, memoryTotal: 0, diskUsed: 3, diskTotal: 0 });
    expect(readStats(null).cpuUsage).toBe(0);
  });
});

describe("polling", () => {
  afterEach(() => vi.useRealTimers());

  /** A command whose answers the test gives one by one. */
  function slowCommand() {
    const waiting: { resolve: (v: number) => void; reject: (e: unknown) => void }[] = [];
    const call = vi.fn(() => new Promise<number>((resolve, reject) => waiting.push({ resolve, reject })));
    return { call, answer: (v: number) => waiting.shift()!.resolve(v), fail: () => waiting.shift()!.reject("busy") };
  }

  test("at once and then every beat; a failure keeps going; nothing after stop", async () => {
    vi.useFakeTimers();
    const cmd = slowCommand();
    const values: number[] = [];
    const stop = startPolling(cmd.call, (v) => values.push(v), 2500);
    expect(cmd.call).toHaveBeenCalledTimes(1);
    cmd.answer(1);
    await vi.advanceTimersByTimeAsync(2499);
    expect(cmd.call).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(cmd.call).toHaveBeenCalledTimes(2);
    cmd.fail();
    await vi.advanceTimersByTimeAsync(2500);
    expect(cmd.call).toHaveBeenCalledTimes(3);
    stop();
    cmd.answer(3);
    await vi.advanceTimersByTimeAsync(10000);
    expect(cmd.call).toHaveBeenCalledTimes(3);
    expect(values).toEqual([1]);
  });

  test("never two calls at once: a beat during a long call is made up when it ends", async () => {
    vi.useFakeTimers();
    const cmd = slowCommand();
    const stop = startPolling(cmd.call, () => {}, 2500);
    await vi.advanceTimersByTimeAsync(6000);
    expect(cmd.call).toHaveBeenCalledTimes(1);
    cmd.answer(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(cmd.call).toHaveBeenCalledTimes(2);
    stop();
  });
});
