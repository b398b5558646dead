import { describe, expect, test } from "vitest";
import { applyOrder, moveId, sectionItems } from "../../src/library/gridItems";
import type { Item } from "../../src/library/item";
import { sectionsFor } from "../../src/library/sections";
import { parseDeepLink } from "../../src/main/deepLink";
import type { CollectionState } from "../../src/prefs/collections";

const item = (id: string, type: "GAME" | "APP", name = id, over: Partial<Item> = {}): Item => ({ id, name, type, gradient: ["#000000", "#111111"], installPath: "/p/" + id, ...over });
const noCollections: CollectionState = { customCollections: [] };

describe("items a section shows", () => {
  const items = [
    item("g1", "GAME", "Star Rally"),
    item("a1", "APP", "Paint Box"),
    item("g2", "GAME", "Hidden Run", { hidden: true }),
    item("a2", "APP", "Gone App", { installed: false }),
    item("g3", "GAME", "Tank a Star", { installed: true }),
  ];
  const ids = (kind: "all" | "games" | "apps", search = "", collection = "all", state = noCollections) =>
    sectionItems(items, collection, state, kind, search).map((i) => i.id);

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
    [["c", "a"], ["c", "a", "b", "d"]],
    // Ids no longer in the library are ignored; newcomers follow the ordered ones.
    [["x", "d", "y", "b"], ["d", "b", "a", "c"]],
    [["b", "b", "a"], ["b", "a", "c", "d"]],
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
