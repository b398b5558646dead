import { describe, expect, test } from "vitest";
import { applyOrder, moveId, sectionItems } from "../../src/library/gridItems";
import type { Item } from "../../src/library/item";
import { sectionsFor } from "../../src/library/sections";
import { cardPosition, gridColumns, layoutSize, visibleCards } from "../../src/library/grid/cardWindow";
import { parseDeepLink } from "../../src/main/deepLink";
import type { CollectionState } from "../../src/prefs/collections";

const item = (id: string, type: "GAME" | "APP", name = id, over: Partial<Item> = {}): Item => ({
  id,
  name,
  type,
  gradient: ["#000000", "#111111"],
  installPath: "/p/" + id,
  ...over,
});
const noCollections: CollectionState = { customCollections: [] };

describe("items a section shows", () => {
  const items = [
    item("g1", "GAME", "Star Rally"),
    item("a1", "APP", "Paint Box"),
    item("g2", "GAME", "Hidden Run", { hidden: true }),
    item("a2", "APP", "Gone App", { installed: false }),
    item("g3", "GAME", "Tank a Star", { installed: true }),
  ];
  const ids = (kind: "all" | "games" | "apps", search = "", collection = "all", state = noCollections) => sectionItems(items, collection, state, kind, search).map((i) => i.id);

  test.each([
    ["all", "", ["g1", "a1", "g3"]],
    ["games", "", ["g1", "g3"]],
    ["apps", "", ["a1"]],
    ["all", "STAR", ["g1", "g3"]],
    // Only spaces filter nothing; a leading space must follow a space in the name.
    ["all", "   ", ["g1", "a1", "g3"]],
    ["all", " a", ["g3"]],
    ["all", "zzz", []],
  ] as const)("kind %s, search %j", (kind, search, expected) => {
    expect(ids(kind, search)).toEqual(expected);
  });

  test("a custom collection never shows hidden or uninstalled members", () => {
    const state = { customCollections: [{ id: "custom_1", name: "Mine", items: ["g2", "a2", "a1", "missing"] }] };
    expect(ids("all", "", "custom_1", state)).toEqual(["a1"]);
  });
});

describe("section order", () => {
  const lib = ["a", "b", "c", "d"].map((id) => ({ id }));
  test.each([
    [[], ["a", "b", "c", "d"]],
    [
      ["c", "a"],
      ["c", "a", "b", "d"],
    ],
    // Ids no longer in the library are ignored; newcomers follow the ordered ones.
    [
      ["x", "d", "y", "b"],
      ["d", "b", "a", "c"],
    ],
    [
      ["b", "b", "a"],
      ["b", "a", "c", "d"],
    ],
  ])("stored %j gives %j", (order, expected) => {
    expect(applyOrder(lib, order).map((i) => i.id)).toEqual(expected);
  });

  test.each([
    [["a", "b", "c", "d"], "a", "c", ["b", "c", "a", "d"]],
    [["a", "b", "c", "d"], "d", "a", ["d", "a", "b", "c"]],
    [["a", "b", "c"], "a", "a", null],
    [["a", "b", "c"], "a", null, null],
    [["a", "b", "c"], "a", "zz", null],
  ] as const)("moving in %j: %s onto %s", (ids, dragged, target, expected) => {
    expect(moveId([...ids], dragged, target)).toEqual(expected);
  });
});

describe("sections of a collection", () => {
  const shape = (id: string, state = noCollections) =>
    sectionsFor(id, state).map((s) => (s.kind === "grid" ? `${s.grid}:${s.layout}${s.title ? ":" + s.title : ""}` : s.kind === "banner" ? "banner:" + s.variant : "status"));

  test.each([
    ["all", ["banner:mixed", "apps:row", "games:row", "all:grid"]],
    ["games", ["banner:play", "games:grid"]],
    ["apps", ["banner:launch", "apps:grid"]],
    ["favorites", []],
    ["custom_gone", []],
  ])("%s", (id, expected) => {
    expect(shape(id)).toEqual(expected);
  });

  test("a custom collection follows its options in their order; the all grid is on when absent and titled with the name", () => {
    const state = (c: Record<string, unknown>) => ({ customCollections: [{ id: "custom_1", name: "Mine", items: [], ...c }] });
    expect(shape("custom_1", state({}))).toEqual(["all:grid:Mine"]);
    expect(
      shape(
        "custom_1",
        state({ showAppsGrid: true, showGamesGrid: true, showAllGrid: false, showSystemStatus: true, showRecentLaunch: true, showRecentPlay: true, showRecentAll: true }),
      ),
    ).toEqual(["banner:mixed", "banner:play", "banner:launch", "status", "games:grid", "apps:grid"]);
  });
});

describe("deep links", () => {
  test.each([
    ["vendelo://uninstall/x%20y", { kind: "uninstall", id: "x y" }],
    ["vendelo://uninstall/abc?from=shortcut", { kind: "uninstall", id: "abc" }],
    ["vendelo://uninstall/a/install/b", { kind: "uninstall", id: "a" }],
    ["vendelo://install/abc", { kind: "install", id: "abc" }],
    ["vendelo://store/install/ab%2Fc#top", { kind: "install", id: "ab/c" }],
    ["vendelo://install/%E0%A4%A", null],
    ["vendelo://uninstall/%zz", null],
    ["vendelo://uninstall/", null],
    ["vendelo://install/?x", null],
    ["vendelo://open/xyz", null],
  ])("%s", (url, expected) => {
    expect(parseDeepLink(url)).toEqual(expected);
  });
});

describe("cards near the viewport", () => {
  const grid = (count: number, columns: number) => ({ layout: "grid" as const, count, columns });
  const row = (count: number) => ({ layout: "row" as const, count, columns: 1 });
  const box = (top: number, bottom: number, left = 0, right = 1000) => ({ top, bottom, left, right });

  test("positions and size keep the 16-pixel gaps between cards and 64 between rows", () => {
    expect(gridColumns(904)).toBe(5);
    expect(gridColumns(903)).toBe(4);
    expect(gridColumns(0)).toBe(1);
    expect(cardPosition(grid(12, 5), 7)).toEqual({ left: 2 * 184, top: 280 });
    expect(layoutSize(grid(12, 5))).toEqual({ width: 904, height: 3 * 216 + 2 * 64 });
    expect(layoutSize(grid(2, 5))).toEqual({ width: 352, height: 216 });
    expect(cardPosition(row(9), 3)).toEqual({ left: 552, top: 0 });
    expect(layoutSize(row(3))).toEqual({ width: 536, height: 216 });
    expect(layoutSize(grid(0, 5))).toEqual({ width: 0, height: 0 });
  });

  test.each([
    // whole rows that meet the box, the gap below a row counted with it
    [grid(20000, 5), box(0, 500), [0, 10]],
    [grid(20000, 5), box(560, 600), [10, 15]],
    [grid(20000, 5), box(-900, -1), [0, 0]],
    [grid(12, 5), box(-300, 5000), [0, 12]],
    [grid(12, 5), box(2000, 3000), [0, 0]],
    [row(20000), box(0, 100, 184 * 100 + 10, 184 * 103), [100, 104]],
    [row(20000), box(300, 900, 0, 1000), [0, 0]],
    [row(3), box(0, 100, -500, 5000), [0, 3]],
  ] as const)("%j in %j", (layout, view, expected) => {
    expect(visibleCards(layout, view)).toEqual(expected);
  });
});
