import { describe, expect, test } from "vitest";
import {
  addDependency,
  canPack,
  executableName,
  IMPORT_PRESETS,
  manualItem,
  nameFromFolder,
  packageDefaultPath,
  packOptions,
  randomPreset,
  type PackForm,
} from "../../src/importing/importRules";
import { nameSlug } from "../../src/scan/scanLogic";
import { addSources, archiveErrorText, createEnabled, createStep, sourceLabel } from "../../src/archive/archiveRules";

describe("names and ids of programs added by hand", () => {
  test.each([
    ["Star Rally", "star_rally"],
    ["  --Ünïcode Game!! ", "n_code_game"],
    ["!!!", ""],
    ["__a__", "a"],
    ["a__b", "a_b"],
    ["Half-Life 2: Episode", "half_life_2_episode"],
    ["x".repeat(45), "x".repeat(40)],
    ["A" + " b".repeat(30), ("a" + "_b".repeat(30)).slice(0, 40)],
  ])("slug of %j", (name, slug) => {
    expect(nameSlug(name)).toBe(slug);
  });

  test.each([
    ["C:\\Games\\my.game.v2.exe", "my.game.v2"],
    ["/opt/foo/run", "run"],
    ["noext", "noext"],
    ["/home/u/.hidden", ""],
    ["D:/mixed\\path/tool.EXE", "tool"],
  ])("name of executable %j", (path, name) => {
    expect(executableName(path)).toBe(name);
  });

  test("the record has exactly the six fields, the time in its id, and a name cut only in the id", () => {
    const long = "  " + "Long Name ".repeat(6) + " ";
    const item = manualItem("/opt/game/run", long, "APP", IMPORT_PRESETS[3], 1700000000123);
    expect(item).toEqual({
      id: nameSlug(long) + "_1700000000123",
      name: long.trim(),
      type: "APP",
      gradient: ["#ff6900", "#ffa050"],
      installPath: "/opt/game/run",
      addedAt: 1700000000123,
    });
    expect(nameSlug(long)).toHaveLength(40);
    expect(manualItem("/x", "!!!", "GAME", IMPORT_PRESETS[0], 5).id).toBe("_5");
    expect(manualItem("/x", "Same", "GAME", IMPORT_PRESETS[0], 5).id).not.toBe(manualItem("/x", "Same", "GAME", IMPORT_PRESETS[0], 6).id);
  });

  test("a random preset is one of the twelve, each reachable", () => {
    expect(IMPORT_PRESETS).toHaveLength(12);
    expect(IMPORT_PRESETS[11]).toEqual(["#6366f1", "#818cf8"]);
    const picked = [0, 0.0833, 0.5, 0.9999, 1 - Number.EPSILON].map((r) => IMPORT_PRESETS.indexOf(randomPreset(() => r)));
    expect(picked).toEqual([0, 0, 6, 11, 11]);
  });
});

const form = (over: Partial<PackForm> = {}): PackForm => ({
  sourceDir: "/home/u/proj",
  outputPath: "/home/u/out.vdpkg",
  name: " My Game ",
  version: " 2.0 ",
  type: "GAME",
  executable: " bin/run ",
  gradient: IMPORT_PRESETS[1],
  preInstall: " echo pre \n",
  postInstall: "",
  password: "",
  deps: ["vcredist", "vcredist"],
  desktop: true,
  startMenu: false,
  ...over,
});

describe("pack-project rules", () => {
  test("the options sent to the builder", () => {
    expect(packOptions(form())).toEqual({
      sourceDir: "/home/u/proj",
      outputPath: "/home/u/out.vdpkg",
      manifest: {
        id: "my_game",
        name: "My Game",
        version: " 2.0 ",
        type: "GAME",
        gradient: ["#2b7fff", "#6eaaff"],
        executable: "bin/run",
        size: 0,
        deps: ["vcredist", "vcredist"],
        shortcuts: { desktop: true, startMenu: false },
        preInstall: "echo pre",
        postInstall: "",
        passwordHash: null,
      },
      password: null,
    });
  });

  test.each([
    ["", null],
    ["   ", null],
    [" pw ", "pw"],
  ])("password %j is sent as %j", (password, sent) => {
    expect(packOptions(form({ password })).password).toBe(sent);
  });

  test.each([
    [{}, true],
    [{ name: "   " }, false],
    [{ sourceDir: "" }, false],
    [{ outputPath: "" }, false],
    [{ version: "" }, true],
  ])("can pack %j: %s", (over, ok) => {
    expect(canPack(form(over))).toBe(ok);
  });

  test.each([
    ["", "/home/u/My Proj", "My Proj"],
    ["", "C:\\Work\\Proj\\", "Proj"],
    ["Typed", "/home/u/Other", "Typed"],
  ])("name %j after choosing %j", (current, folder, name) => {
    expect(nameFromFolder(current, folder)).toBe(name);
  });

  test.each([
    ["", "package.vdpkg"],
    ["My Game 2", "my_game_2.vdpkg"],
  ])("save dialog default for %j", (name, path) => {
    expect(packageDefaultPath(name)).toBe(path);
  });

  test("dependencies: trimmed, duplicates kept, blanks ignored", () => {
    expect(addDependency(addDependency(["a"], "  b "), "b")).toEqual(["a", "b", "b"]);
    expect(addDependency(["a"], "   ")).toEqual(["a"]);
  });
});

describe("archive rules", () => {
  test("sources keep their order and each path once, from one path or a list", () => {
    let list = addSources([], "/a/file.txt");
    list = addSources(list, ["/b", "/a/file.txt", "/c", "/b"]);
    list = addSources(list, "/a/file.txt");
    list = addSources(list, null);
    expect(list).toEqual(["/a/file.txt", "/b", "/c"]);
  });

  test.each([
    ["/home/u/docs/report.pdf", "report.pdf"],
    ["C:\\Users\\u\\Photos", "Photos"],
    ["plain", "plain"],
  ])("label of %j", (path, label) => {
    expect(sourceLabel(path)).toBe(label);
  });

  const ready = { sources: ["/a"], outputPath: "/o.vdbox", password: "  pw  ", confirm: "  pw  " };
  test.each([
    [ready, true, { kind: "pack", opts: { sources: ["/a"], outputPath: "/o.vdbox", password: "  pw  " } }],
    [{ ...ready, confirm: "pw" }, true, { kind: "mismatch" }],
    // Enter in the confirmation runs with it empty, which is a mismatch.
    [{ ...ready, confirm: "" }, false, { kind: "mismatch" }],
    [{ ...ready, sources: [] }, false, { kind: "ignore" }],
    [{ ...ready, outputPath: "" }, false, { kind: "ignore" }],
    [{ ...ready, password: "", confirm: "" }, false, { kind: "ignore" }],
  ])("create with %j", (f, enabled, step) => {
    expect(createEnabled(f)).toBe(enabled);
    expect(createStep(f)).toEqual(step);
  });

  test.each([
    ["Incorrect password", "Falsches Passwort"],
    ["incorrect password", "incorrect password"],
    ["corrupted archive contents", "corrupted archive contents"],
  ])("error %j reads %j", (error, shown) => {
    expect(archiveErrorText(error, "Falsches Passwort")).toBe(shown);
  });
});
