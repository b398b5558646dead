import { afterEach, describe, expect, test, vi } from "vitest";
import {
  addItemToCollection,
  createCustomCollection,
  customCollectionsOf,
  deleteCustomCollection,
  itemsOfCollection,
  loadCollectionState,
  removeItemFromCollection,
  renameCustomCollection,
  toggleCollectionOption,
  type CollectionState,
} from "../../src/prefs/collections";
import { gridKey, loadGridOrder, saveGridOrder } from "../../src/prefs/gridOrder";
import { deleteProfile, loadProfiles, newProfile, saveProfile } from "../../src/prefs/profiles";
import { loadDimmedGradients } from "../../src/prefs/dimmedGradients";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

const stored = () => JSON.parse(localStorage.getItem("vendelo_collections")!);

describe("collection state", () => {
  test("absent gives no custom collections and no console line", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(loadCollectionState()).toEqual({ customCollections: [] });
    expect(error).not.toHaveBeenCalled();
  });

  test.each([["x"], ["[1,2]"], ["null"], ["5"]])("stored %j gives the default with one console line; the next change writes a fresh state", (raw) => {
    localStorage.setItem("vendelo_collections", raw);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(loadCollectionState()).toEqual({ customCollections: [] });
    expect(error).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0][0]).toBe("Failed to load collection state:");
    createCustomCollection("A");
    expect(stored().customCollections).toHaveLength(1);
  });

  test.each([['{"customCollections":null}'], ['{"customCollections":{"a":1}}']])("a wrong-shaped list %s reads as empty", (raw) => {
    localStorage.setItem("vendelo_collections", raw);
    expect(loadCollectionState().customCollections).toEqual([]);
  });

  test("create trims the name, gives a custom_ id, the option defaults, and is written without spaces", () => {
    vi.spyOn(Date, "now").mockReturnValue(1712345678901);
    const c = createCustomCollection("  Racing  ");
    expect(c).toEqual({
      id: "custom_1712345678901",
      name: "Racing",
      items: [],
      showRecentAll: false,
      showRecentPlay: false,
      showRecentLaunch: false,
      showSystemStatus: false,
      showGamesGrid: false,
      showAppsGrid: false,
      showAllGrid: true,
    });
    expect(localStorage.getItem("vendelo_collections")).not.toMatch(/\s/);
  });

  test("two collections made in the same millisecond get distinct ids", () => {
    vi.spyOn(Date, "now").mockReturnValue(5);
    const a = createCustomCollection("a");
    const b = createCustomCollection("b");
    expect(a.id).not.toBe(b.id);
  });

  test("unknown members survive a rename; an unknown id changes nothing but is still written", () => {
    localStorage.setItem("vendelo_collections", JSON.stringify({ customCollections: [{ id: "custom_1", name: "Old", items: ["x"] }], foo: 1 }));
    renameCustomCollection("custom_1", " New ");
    expect(stored()).toEqual({ customCollections: [{ id: "custom_1", name: "New", items: ["x"] }], foo: 1 });
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    renameCustomCollection("custom_nope", "Z");
    deleteCustomCollection("custom_nope");
    expect(setItem).toHaveBeenCalledTimes(2);
    expect(stored().customCollections[0].name).toBe("New");
  });

  test("stored entries that are not collections (no text id) are kept in place by every change", () => {
    const odd = [{ id: 5, name: "five", items: ["x"] }, "junk", { name: "no id" }];
    localStorage.setItem("vendelo_collections", JSON.stringify({ customCollections: [odd[0], { id: "custom_1", name: "A", items: [] }, odd[1], odd[2]] }));
    expect(customCollectionsOf(loadCollectionState()).map((c) => c.id)).toEqual(["custom_1"]);
    renameCustomCollection("custom_1", "B");
    addItemToCollection("custom_1", "g1");
    const made = createCustomCollection("C");
    expect(stored().customCollections).toEqual([odd[0], { id: "custom_1", name: "B", items: ["g1"] }, odd[1], odd[2], made]);
    deleteCustomCollection("custom_1");
    expect(stored().customCollections).toEqual([...odd, made]);
  });

  test("items are added once, in order, and removed", () => {
    const c = createCustomCollection("c");
    addItemToCollection(c.id, "b");
    addItemToCollection(c.id, "a");
    addItemToCollection(c.id, "b");
    expect(stored().customCollections[0].items).toEqual(["b", "a"]);
    removeItemFromCollection(c.id, "b");
    expect(stored().customCollections[0].items).toEqual(["a"]);
  });

  test("toggling flips the effective value: an absent showAllGrid counts as on, other options as off", () => {
    localStorage.setItem("vendelo_collections", JSON.stringify({ customCollections: [{ id: "custom_1", name: "n", items: [] }] }));
    toggleCollectionOption("custom_1", "showAllGrid");
    toggleCollectionOption("custom_1", "showSystemStatus");
    expect(stored().customCollections[0]).toMatchObject({ showAllGrid: false, showSystemStatus: true });
    toggleCollectionOption("custom_1", "showAllGrid");
    expect(stored().customCollections[0].showAllGrid).toBe(true);
  });

  test("a failing write is reported and ignored", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => createCustomCollection("x")).not.toThrow();
    expect(error.mock.calls[0][0]).toBe("Failed to save collection state:");
  });
});

describe("itemsOfCollection", () => {
  const items = [
    { id: "g1", type: "GAME" },
    { id: "a1", type: "APP" },
    { id: "g2", type: "GAME" },
  ];
  const state: CollectionState = { customCollections: [{ id: "custom_1", name: "c", items: ["g2", "a1", "gone"] }] };
  test.each([
    ["all", ["g1", "a1", "g2"]],
    ["games", ["g1", "g2"]],
    ["apps", ["a1"]],
    ["uploaded", []],
    ["favorites", []],
    ["custom_1", ["a1", "g2"]],
    ["custom_2", []],
    ["whatever", []],
  ])("%s", (id, expected) => {
    expect(itemsOfCollection(items, id, state).map((i) => i.id)).toEqual(expected);
  });
});

describe("grid order", () => {
  test("keys, round trip and bad stored values", () => {
    expect(gridKey("apps", "all")).toBe("apps_all");
    expect(loadGridOrder("all_all")).toEqual([]);
    saveGridOrder("all_all", ["b", "a"]);
    saveGridOrder("games_games", ["g"]);
    expect(loadGridOrder("all_all")).toEqual(["b", "a"]);
    expect(JSON.parse(localStorage.getItem("vendelo_order")!)).toEqual({ all_all: ["b", "a"], games_games: ["g"] });
    localStorage.setItem("vendelo_order", '{"all_all":"nope"}');
    expect(loadGridOrder("all_all")).toEqual([]);
  });

  test.each([["not json"], ["[1]"], ["null"]])("a corrupted store %j is written fresh", (raw) => {
    localStorage.setItem("vendelo_order", raw);
    saveGridOrder("k", ["x"]);
    expect(JSON.parse(localStorage.getItem("vendelo_order")!)).toEqual({ k: ["x"] });
  });
});

describe("launch profiles", () => {
  test("save replaces in place or appends; delete by id; other items untouched", () => {
    const p1 = { ...newProfile("item"), id: "profile_1", name: "one" };
    const p2 = { ...newProfile("item"), id: "profile_2", name: "two" };
    saveProfile(p1);
    saveProfile(p2);
    saveProfile({ ...newProfile("other"), id: "profile_3" });
    saveProfile({ ...p1, name: "uno" });
    expect(loadProfiles("item").map((p) => p.name)).toEqual(["uno", "two"]);
    deleteProfile("item", "profile_1");
    expect(loadProfiles("item").map((p) => p.id)).toEqual(["profile_2"]);
    expect(loadProfiles("other")).toHaveLength(1);
  });

  test("a new profile never takes the id of a stored one, even within the same millisecond", () => {
    vi.spyOn(Date, "now").mockReturnValue(1000);
    saveProfile({ ...newProfile("item"), name: "a" });
    saveProfile({ ...newProfile("item"), name: "b" });
    expect(loadProfiles("item").map((p) => [p.id, p.name])).toEqual([
      ["profile_1000", "a"],
      ["profile_1001", "b"],
    ]);
  });

  test("unreadable or wrong-shaped store reads as empty", () => {
    localStorage.setItem("vendelo_profiles", "{oops");
    expect(loadProfiles("item")).toEqual([]);
    localStorage.setItem("vendelo_profiles", '{"item":{"a":1}}');
    expect(loadProfiles("item")).toEqual([]);
  });
});

describe("dimmed gradients", () => {
  test.each([
    [null, false],
    ["true", true],
    ["True", false],
    ["1", false],
    ["false", false],
  ])("stored %j is %s", (raw, expected) => {
    if (raw !== null) localStorage.setItem("vendelo_dimmed_gradients", raw);
    expect(loadDimmedGradients()).toBe(expected);
  });
});

describe("start-up preset", () => {
  test("only text entries under vendelo_ keys are written", async () => {
    const { applyPreset } = await import("../../src/prefs/preset");
    localStorage.setItem("other", "keep");
    applyPreset({ vendelo_theme: "ocean", vendelo_language: "de", other: "x", vendelo_order: 5 as unknown as string });
    expect(localStorage.getItem("vendelo_theme")).toBe("ocean");
    expect(localStorage.getItem("vendelo_language")).toBe("de");
    expect(localStorage.getItem("other")).toBe("keep");
    expect(localStorage.getItem("vendelo_order")).toBeNull();
    applyPreset(undefined);
    expect(localStorage.getItem("vendelo_theme")).toBe("ocean");
  });
});
