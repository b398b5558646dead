import { describe, expect, test } from "vitest";
import { pathOps } from "../../src/platform/path";
import {
  canInstall,
  chosenInstallFolder,
  defaultInstallFolder,
  formatBytes,
  installOptions,
  launchPath,
  litSteps,
  percent,
  stepText,
  usedShare,
  type InstallProgress,
} from "../../src/installer/flowLogic";

const posix = pathOps("/");
const win = pathOps("\\");
const POSIX_CUSTOM = "/home/u/.local/share/Quorvane/Vendelo/custom";
const WIN_CUSTOM = "C:\\Users\\u\\AppData\\Local\\Quorvane\\Vendelo\\custom";

describe("install folder", () => {
  test.each([
    [posix, POSIX_CUSTOM, "Foo: Bar - Baz", "foo", "/home/u/.local/share/Quorvane/Foo Bar Baz"],
    [posix, POSIX_CUSTOM, "  A   B ", "ab", "/home/u/.local/share/Quorvane/A B"],
    [posix, POSIX_CUSTOM, "***", "the-id", "/home/u/.local/share/Quorvane/the-id"],
    [posix, POSIX_CUSTOM, "", "empty", "/home/u/.local/share/Quorvane/empty"],
    [posix, POSIX_CUSTOM, "..", "dots", "/home/u/.local/share/Quorvane/dots"],
    [posix, "/home/u/.local/share/Quorvane/Vendelo/custom/", "a/b\\c", "x", "/home/u/.local/share/Quorvane/a b c"],
    [win, WIN_CUSTOM, "Foo: Bar - Baz", "foo", "C:\\Users\\u\\AppData\\Local\\Quorvane\\Foo Bar Baz"],
    [win, "C:/Users/u/AppData/Local/Quorvane/vendelo/CUSTOM", "Game", "g", "C:\\Users\\u\\AppData\\Local\\Quorvane\\Game"],
  ])("%#: default under %j for %j (id %j)", (ops, custom, name, id, expected) => {
    expect(defaultInstallFolder(custom, { name, id }, ops)).toBe(expected);
  });

  test("without the custom folder Windows falls back to C:\\Quorvane and Linux has no default", () => {
    expect(defaultInstallFolder(null, { name: "My: Game", id: "g" }, win)).toBe("C:\\Quorvane\\My Game");
    expect(defaultInstallFolder(null, { name: "My: Game", id: "g" }, posix)).toBe("");
  });

  test.each([
    [posix, "/home/u/Games", "Foo: Bar - Baz", "f", "/home/u/Games/Foo: Bar - Baz"],
    [posix, "/home/u/Games/", "", "the-id", "/home/u/Games/the-id"],
    // A name from a package can never climb out of the folder picked.
    [posix, "/home/u/Games", "../../etc", "evil", "/home/u/Games/.. .. etc"],
    [posix, "/home/u/Games", "..", "evil", "/home/u/Games/evil"],
    [win, "D:\\Games", "..\\..\\Windows\\System32", "evil", "D:\\Games\\.. .. Windows System32"],
  ])("%#: a chosen folder %j holds %j as it is, but safely", (ops, dir, name, id, expected) => {
    expect(chosenInstallFolder(dir, { name, id }, ops)).toBe(expected);
  });

  test.each([
    [posix, "/home/u/Quorvane/Game ", "bin\\game", "/home/u/Quorvane/Game/bin/game"],
    [win, "C:\\Quorvane\\Game", "bin/game.exe", "C:\\Quorvane\\Game\\bin\\game.exe"],
  ])("%#: the launch path joins %j and %j", (ops, folder, exe, expected) => {
    expect(launchPath(folder, exe, ops)).toBe(expected);
  });
});

describe("figures", () => {
  test.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [1572864, "1.5 MB"],
    [1073741824, "1.00 GB"],
    [5 * 1073741824 + 536870912, "5.50 GB"],
  ])("%d bytes read %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });

  test.each([
    [{ total: 1000, available: 250 }, 75],
    [{ total: 0, available: 0 }, 0],
    [{ total: 100, available: 150 }, 0],
    [{ total: 100, available: -50 }, 100],
  ])("%j is %d %% used", (disk, share) => {
    expect(usedShare(disk)).toBe(share);
  });

  test.each([
    [undefined, 0],
    [0.426, 43],
    [1.7, 100],
    [-0.1, 0],
  ])("progress %j shows %d %%", (pct, shown) => {
    expect(percent(pct)).toBe(shown);
  });
});

describe("Install button", () => {
  const base = { folder: "/x", needsPassword: false, password: "", theme: "adaptive" as const, agreed: false };
  test.each([
    [{}, true],
    [{ folder: "   " }, false],
    [{ needsPassword: true }, false],
    [{ needsPassword: true, password: " " }, true],
    [{ theme: "standard" as const }, false],
    [{ theme: "standard" as const, agreed: true }, true],
    [{ theme: "standard" as const, agreed: true, needsPassword: true }, false],
  ])("%j -> %s", (over, enabled) => {
    expect(canInstall({ ...base, ...over })).toBe(enabled);
  });
});

describe("installing screen", () => {
  const ev = (step: string, pct: number, message = ""): InstallProgress => ({ step, pct, message, done: false, error: null });

  test.each([
    [null, "Loading...", null],
    [ev("extracting", 0.5, "3/10 files"), "Extracting files...", "3/10 files"],
    [ev("pre_install", 0.05, "Running pre-install script..."), "Running pre-install script...", null],
    [ev("mystery", 0.2, "Doing things"), "Doing things", null],
    [ev("done", 1), "Complete!", null],
  ])("%j reads %j with detail %j", (p, label, detail) => {
    expect(stepText(p, "Loading...")).toEqual({ label, detail });
  });

  test.each([
    [null, "0000000"],
    [ev("preparing", 0), "1000000"],
    [ev("extracting", 0.4), "1110000"],
    [ev("extracting", 0.5), "1111000"],
    // A step lights its own segment even below its threshold.
    [ev("shortcuts", 0.2), "1101000"],
    [ev("registering", 0.97), "1111110"],
    [ev("done", 1), "1111111"],
  ])("%j lights %s", (p, lit) => {
    expect(
      litSteps(p)
        .map((on) => (on ? "1" : "0"))
        .join(""),
    ).toBe(lit);
  });
});

describe("install options", () => {
  const choices = { packagePath: "/d/p.vdpkg", folder: " /opt/Game ", desktop: true, startMenu: false, password: "pw", autoUpdate: true };
  test("keys in order; the password only for a package that has a hash; the folder trimmed", () => {
    const withHash = installOptions(choices, { passwordHash: "abc" });
    expect(Object.keys(withHash)).toEqual(["vdpkgPath", "installPath", "shortcutsDesktop", "shortcutsStartMenu", "password", "autoUpdate"]);
    expect(withHash).toEqual({ vdpkgPath: "/d/p.vdpkg", installPath: "/opt/Game", shortcutsDesktop: true, shortcutsStartMenu: false, password: "pw", autoUpdate: true });
    expect(Object.keys(installOptions(choices, { passwordHash: null }))).toEqual(["vdpkgPath", "installPath", "shortcutsDesktop", "shortcutsStartMenu", "autoUpdate"]);
  });
});
