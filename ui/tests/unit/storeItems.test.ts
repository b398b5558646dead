import { describe, expect, test } from "vitest";
import { categoryChoices, entriesOrEmpty, firstGroupWithItems, installedIds, shownItems, type StoreEntries, type StoreItem } from "../../src/store/storeItems";

const item = (id: string, group: string, name: string, categories: string[] = []): StoreItem => ({
  id,
  group,
  name,
  type: "GAME",
  gradient: ["#112233", "#445566"],
  cover: "",
  categories,
  package: id + ".vdpkg",
  size: "1 MB",
  version: "1.0",
  description: "about " + name + " arcade",
});

const entries: StoreEntries = {
  categories: ["Arcade", "Tools", "Puzzle", "Unused"],
  items: [
    item("q1", "quorvane", "Vendelo Tools", ["Tools"]),
    item("g1", "games", "Star Rally", ["Arcade"]),
    item("g2", "games", "Block Drop", ["Puzzle", "Arcade"]),
    item("g3", "games", "Rally Cross"),
    item("a1", "apps", "Paint Box", ["Tools"]),
  ],
};

describe("Store list", () => {
  test.each([
    ["games", ["Arcade", "Puzzle"]],
    ["quorvane", ["Tools"]],
    ["apps", ["Tools"]],
    ["unknown", []],
  ])("the %s tab offers only categories its items carry, in the list's order: %j", (group, expected) => {
    expect(categoryChoices(entries, group)).toEqual(expected);
  });

  test.each([
    ["games", null, "", ["g1", "g2", "g3"]],
    ["games", "Arcade", "", ["g1", "g2"]],
    ["games", null, "  RALLY ", ["g1", "g3"]],
    ["games", "Arcade", "rally", ["g1"]],
    // The description mentions "arcade", the category is "Arcade": neither is searched.
    ["games", null, "arcade", []],
    ["games", null, "   ", ["g1", "g2", "g3"]],
    ["apps", "Arcade", "", []],
  ])("group %s, category %j, search %j shows %j", (group, category, search, expected) => {
    expect(shownItems(entries, group, category, search).map((i) => i.id)).toEqual(expected);
  });

  test("only library items with installed true count as installed", () => {
    const ids = installedIds([{ id: "g1", installed: true }, { id: "g2", installed: false }, { id: "g3" }]);
    expect([...ids]).toEqual(["g1"]);
  });

  test.each([
    ["every group filled", entries.items, "quorvane"],
    ["none of the maker's own", entries.items.slice(1), "games"],
    ["only apps", [item("a1", "apps", "Paint Box")], "apps"],
    ["only an unknown group", [item("x1", "other", "Odd")], "quorvane"],
    ["nothing", [], "quorvane"],
  ])("%s: the Store opens on %s", (_, items, expected) => {
    expect(firstGroupWithItems({ categories: [], items })).toBe(expected);
  });

  test.each([[null], [{}], [{ items: "x" }], [42]])("a malformed answer %j is an empty list", (answer) => {
    expect(entriesOrEmpty(answer)).toEqual({ categories: [], items: [] });
  });
});
