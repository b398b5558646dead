import { describe, expect, test } from "vitest";
import {
  SCAN_PALETTE,
  addSelectedRows,
  filterRows,
  isLibraryProgram,
  nameSlug,
  randomGradient,
  rowsOf,
  sourceBadge,
  type CatalogMatch,
  type ScannedItem,
  type ScannedProgram,
} from "../../src/scan/scanLogic";

const program = (name: string, over: Partial<ScannedProgram> = {}): ScannedProgram => ({
  name,
  installPath: "/opt/" + name,
  iconPath: null,
  source: "registry",
  suggestedType: "APP",
  ...over,
});

describe("id stems of unmatched programs", () => {
  test.each([
    ["Counter-Strike 2", "counter_strike_2"],
    ["  Half-Life: Alyx  ", "half_life_alyx"],
    // Only one separator is dropped at each end, after runs have become one.
    ["__x__", "x"],
    ["Café 🎮", "caf"],
    ["!!!", ""],
    ["", ""],
    // 60 characters: the stem is cut at 40 and may end in "_".
    ["a".repeat(39) + " " + "b".repeat(20), "a".repeat(39) + "_"],
  ])("%j gives %j", (name, stem) => {
    expect(nameSlug(name)).toBe(stem);
  });
});

describe("source badges", () => {
  test.each([
    ["registry", "Windows", "#9ca3af"],
    ["steam", "Steam", "#1b9aff"],
    ["gog", "GOG", "#9b49e8"],
    ["epic", "epic", "#9ca3af"],
    // A name that every object inherits is still an unknown source.
    ["constructor", "constructor", "#9ca3af"],
  ])("%s", (source, label, color) => {
    expect(sourceBadge(source)).toEqual({ label, color });
  });
});

test("every palette pair can be drawn, and only those", () => {
  const drawn = [0, 0.17, 0.34, 0.5, 0.67, 0.84, 0.9999999].map((r) => randomGradient(() => r));
  expect(new Set(drawn.map((g) => g.join()))).toEqual(new Set(SCAN_PALETTE.map((p) => p.join())));
});

test("rows start selected with the suggested type; the search filters by name, ignoring case", () => {
  const rows = rowsOf([program("Star Rally", { suggestedType: "GAME" }), program("Paint Box"), program("Odd", { suggestedType: "weird" })]);
  expect(rows.map((r) => [r.selected, r.type])).toEqual([
    [true, "GAME"],
    [true, "APP"],
    [true, "APP"],
  ]);
  expect(filterRows(rows, "STAR").map((r) => r.program.name)).toEqual(["Star Rally"]);
  expect(filterRows(rows, "").length).toBe(3);
});

describe("programs the library already holds", () => {
  const items = ["/opt/rally/rally.sh", "C:\\Games\\Chess\\chess.exe", "/home/u/Notes", "/usr/bin/tool"];
  test.each([
    ["the item's own path", "/home/u/Notes", true],
    ["a trailing separator", "/home/u/Notes/", true],
    ["the folder holding the item's program", "/opt/rally", true],
    ["a Windows text in another letter case and separator", "c:/games/CHESS/", true],
    ["a folder whose name only starts alike", "/opt/rall", false],
    ["a folder inside the item's", "/home/u/Notes/sub", false],
    ["a top-level folder holds too much to tell", "/usr", false],
    ["a drive's top-level folder neither", "C:\\Games", false],
    ["a root neither", "/", false],
    ["an empty path", "", false],
    ["no item there", "/opt/other", false],
  ])("%s: %s", (_, path, expected) => {
    expect(isLibraryProgram(path, items)).toBe(expected);
  });

  test("such rows and the running program's own start unselected and marked; the others as before", () => {
    const rows = rowsOf([program("rally"), program("Vendelo", { isVendelo: true }), program("new")], ["/opt/rally/rally.sh"]);
    expect(rows.map((r) => [r.program.name, r.selected, r.inLibrary])).toEqual([
      ["rally", false, true],
      ["Vendelo", false, true],
      ["new", true, false],
    ]);
  });
});

describe("adding the selected rows", () => {
  const KNOWN: Record<string, CatalogMatch> = { "Star Rally": { id: "star_rally", name: "Star Rally Deluxe", type: "GAME", gradient: ["#111111", "#222222"] } };

  function fakeNative(failOn: string[] = [], matchFails = false) {
    const log: string[] = [];
    const written: ScannedItem[] = [];
    return {
      log,
      written,
      calls: {
        match: async (name: string, installPath: string) => {
          log.push("match " + name + " " + installPath);
          if (matchFails) throw "catalog unavailable";
          return KNOWN[name] ?? null;
        },
        upsert: async (item: ScannedItem) => {
          log.push("upsert " + item.name);
          if (failOn.includes(item.name)) throw "disk full";
          written.push(item);
        },
        now: () => 1700000000000,
        gradient: () => ["#716ae7", "#9d98ef"] as [string, string],
      },
    };
  }

  test("each match is awaited before its write; a match overrides name, type and colours; nothing else is sent", async () => {
    const rows = rowsOf([program("Star Rally", { source: "steam" }), program("Notes", { suggestedType: "GAME" })]);
    rows[1].type = "APP";
    const n = fakeNative();
    expect(await addSelectedRows(rows, n.calls)).toBe(2);
    expect(n.log).toEqual(["match Star Rally /opt/Star Rally", "upsert Star Rally Deluxe", "match Notes /opt/Notes", "upsert Notes"]);
    expect(n.written[0]).toEqual({
      id: "star_rally",
      name: "Star Rally Deluxe",
      type: "GAME",
      gradient: ["#111111", "#222222"],
      installPath: "/opt/Star Rally",
      source: "steam",
      addedAt: 1700000000000,
    });
    expect(Object.keys(n.written[1]).sort()).toEqual(["addedAt", "gradient", "id", "installPath", "name", "source", "type"]);
    expect(n.written[1]).toMatchObject({ name: "Notes", type: "APP", gradient: ["#716ae7", "#9d98ef"] });
    expect(n.written[1].id).toMatch(/^notes_\d+$/);
  });

  test("a user's APP that the catalog knows as a GAME is stored as a game", async () => {
    const rows = rowsOf([program("Star Rally")]);
    rows[0].type = "APP";
    const n = fakeNative();
    await addSelectedRows(rows, n.calls);
    expect(n.written[0].type).toBe("GAME");
  });

  test("a failing match adds the program unmatched; unselected rows are skipped", async () => {
    const rows = rowsOf([program("Star Rally"), program("Skipped")]);
    rows[1].selected = false;
    const n = fakeNative([], true);
    await addSelectedRows(rows, n.calls);
    expect(n.written.map((i) => [i.name, i.id.replace(/\d+$/, "")])).toEqual([["Star Rally", "star_rally_"]]);
  });

  test("two programs of one name within one millisecond get distinct ids", async () => {
    const n = fakeNative();
    await addSelectedRows(rowsOf([program("Tool"), program("Tool", { installPath: "/opt/Tool (x86)" })]), n.calls);
    expect(new Set(n.written.map((i) => i.id)).size).toBe(2);
    expect(n.written.map((i) => i.addedAt)).toEqual([1700000000000, 1700000000000]);
  });

  test("a failed write stops the rest; adding again writes the first once more, unmatched under a new id", async () => {
    const rows = rowsOf([program("First"), program("Second"), program("Third")]);
    const n = fakeNative(["Second"]);
    await expect(addSelectedRows(rows, n.calls)).rejects.toBe("disk full");
    expect(n.written.map((i) => i.name)).toEqual(["First"]);
    expect(n.log).not.toContain("match Third /opt/Third");
    const firstId = n.written[0].id;
    await expect(addSelectedRows(rows, n.calls)).rejects.toBe("disk full");
    expect(n.written.map((i) => i.name)).toEqual(["First", "First"]);
    expect(n.written[1].id).not.toBe(firstId);
  });
});
