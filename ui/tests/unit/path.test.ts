import { afterEach, describe, expect, test } from "vitest";
import { baseName, isLoadableAddress, isPageAsset, path, pathOps, resetPathForTests, safeSegment, stemName, toLoadableSrc } from "../../src/platform/path";

afterEach(() => {
  delete (window as { vendelo?: unknown }).vendelo;
  resetPathForTests();
});

const posix = pathOps("/");
const win = pathOps("\\");

describe("joinPath", () => {
  test.each([
    [posix, "/home/u/Games", ["My Game"], "/home/u/Games/My Game"],
    [posix, "/home/u/Games/", ["bin\\game"], "/home/u/Games/bin/game"],
    [posix, "/", ["opt"], "/opt"],
    [posix, "/a", ["/b/", "c"], "/a/b/c"],
    [posix, "/a", [""], "/a"],
    [win, "C:\\Quorvane", ["My Game"], "C:\\Quorvane\\My Game"],
    [win, "C:/Quorvane/", ["bin/game.exe"], "C:\\Quorvane\\bin\\game.exe"],
    [win, "C:\\", ["x"], "C:\\x"],
    [win, "D:\\Games\\\\", ["a\\b"], "D:\\Games\\a\\b"],
  ])("%#: join(%j, %j)", (ops, base, parts, expected) => {
    expect(ops.joinPath(base, ...parts)).toBe(expected);
  });
});

describe("separator-specific rules", () => {
  test("POSIX never rewrites a backslash in a native path", () => {
    expect(posix.toNative("/home/u/odd\\name")).toBe("/home/u/odd\\name");
    expect(win.toNative("C:/a/b")).toBe("C:\\a\\b");
  });

  test.each([
    [posix, "/home/u/.local/share/Quorvane/Vendelo/custom", "custom", "/home/u/.local/share/Quorvane/Vendelo"],
    [posix, "/x/CUSTOM/", "custom", "/x"],
    [posix, "/x/notcustom", "custom", "/x/notcustom"],
    [win, "C:\\Users\\u\\AppData\\Local\\Quorvane\\Vendelo\\custom", "custom", "C:\\Users\\u\\AppData\\Local\\Quorvane\\Vendelo"],
    [win, "C:\\Q\\vendelo", "Vendelo", "C:\\Q"],
  ])("%#: strip %j of %j", (ops, p, name, expected) => {
    expect(ops.stripTrailingSegment(p, name)).toBe(expected);
  });

  test.each([
    [posix, "/a", true],
    [posix, "a/b", false],
    [posix, "C:\\a", false],
    [win, "C:\\a", true],
    [win, "c:/a", true],
    [win, "\\\\server\\share", true],
    [win, "a\\b", false],
  ])("%#: isAbsolute(%j) = %s", (ops, p, expected) => {
    expect(ops.isAbsolute(p)).toBe(expected);
  });
});

describe("names", () => {
  test.each([
    ["/a/b/game.exe", "game.exe", "game"],
    ["C:\\a\\b\\tool.tar.gz", "tool.tar.gz", "tool.tar"],
    ["/a/folder/", "folder", "folder"],
    ["plain", "plain", "plain"],
    ["/a/.hidden", ".hidden", ".hidden"],
  ])("%j", (p, base, stem) => {
    expect(baseName(p)).toBe(base);
    expect(stemName(p)).toBe(stem);
  });

  test.each([
    ["My Game", "My Game"],
    ["  a/b\\c  ", "a b c"],
    ["..", null],
    [".", null],
    [" / ", null],
  ])("safeSegment(%j) = %j", (name, expected) => {
    expect(safeSegment(name)).toBe(expected);
  });
});

describe("the page's own files versus the user's", () => {
  test.each([
    ["/assets/index.js", true, true],
    ["/games/dota2.png", true, true],
    ["/apps/x.png", true, true],
    ["/sounds/zevo.mp3", true, true],
    ["/home/u/.local/share/Quorvane/Vendelo/custom/games/a.png", false, false],
    ["/gamesx/a.png", false, false],
    ["https://bucket.test/a.png", false, true],
    ["data:image/png;base64,xx", false, true],
    ["blob:abc", false, true],
    ["vendelo-asset://localhost/%2Fa", false, true],
    ["C:\\custom\\a.png", false, false],
  ])("%j: page asset %s, loadable as is %s", (p, asset, loadable) => {
    expect(isPageAsset(p)).toBe(asset);
    expect(isLoadableAddress(p)).toBe(loadable);
  });
});

describe("host separator", () => {
  test("taken from the shell when it reports one, else POSIX here", () => {
    expect(path().sep).toBe("/");
    resetPathForTests();
    (window as { vendelo?: unknown }).vendelo = { pathSeparator: "\\" };
    expect(path().sep).toBe("\\");
    expect(path().joinPath("C:\\a", "b/c")).toBe("C:\\a\\b\\c");
  });
});

describe("install folders", () => {
  test.each([
    [posix, "/home/u/.local/share/Quorvane/Vendelo/custom", "My Game", "/home/u/.local/share/Quorvane/My Game"],
    [posix, "/home/u/.local/share/Quorvane/Vendelo/custom/", "a/b", "/home/u/.local/share/Quorvane/a b"],
    [posix, "/data/custom", "X", "/data/X"],
    [win, "C:\\Users\\u\\AppData\\Local\\Quorvane\\Vendelo\\custom", "My Game", "C:\\Users\\u\\AppData\\Local\\Quorvane\\My Game"],
    [win, "C:/Users/u/AppData/Local/Quorvane/vendelo/CUSTOM", "G", "C:\\Users\\u\\AppData\\Local\\Quorvane\\G"],
  ])("%#: default folder for %j and %j", (ops, customDir, name, expected) => {
    expect(ops.defaultInstallFolder(customDir, name)).toBe(expected);
  });

  test("a name that is no folder name gives none", () => {
    expect(posix.defaultInstallFolder("/a/Vendelo/custom", "..")).toBeNull();
  });

  test("only Windows has a fallback root; POSIX may pick any file as a program", () => {
    expect(win.fallbackInstallRoot()).toBe("C:\\Quorvane");
    expect(posix.fallbackInstallRoot()).toBeNull();
    expect(win.executableFilters()).toEqual([{ name: "Executable", extensions: ["exe"] }]);
    expect(posix.executableFilters().map((f) => f.extensions)).toEqual([["exe"], ["*"]]);
  });
});

describe("loadable sources", () => {
  test.each([
    ["/games/dota2.png", "/games/dota2.png"],
    ["https://b.test/x.png", "https://b.test/x.png"],
    ["", ""],
    ["/home/u/.local/share/Quorvane/Vendelo/custom/games/a b.png", "vendelo-asset://localhost/%2Fhome%2Fu%2F.local%2Fshare%2FQuorvane%2FVendelo%2Fcustom%2Fgames%2Fa%20b.png"],
  ])("%j", (p, expected) => {
    expect(toLoadableSrc(p)).toBe(expected);
  });

  test("the shell's own conversion is used when present, and a throwing one keeps the text", () => {
    (window as { vendelo?: unknown }).vendelo = { assetUrl: (p: string) => "x:" + p };
    expect(toLoadableSrc("/home/a.png")).toBe("x:/home/a.png");
    (window as { vendelo?: unknown }).vendelo = {
      assetUrl: () => {
        throw new Error("no");
      },
    };
    expect(toLoadableSrc("/home/a.png")).toBe("/home/a.png");
  });
});
