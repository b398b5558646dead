import { readdirSync, readFileSync } from "node:fs";
import { join, posix, relative, sep } from "node:path";
import { describe, expect, it } from "vitest";

// The page's folders, top first. A folder imports only folders listed below it, so the pages
// sit over the views and dialogs, those over the library, and everything over the frame,
// texts, preferences and the native bridge. Files directly in src/ (the entry) sit above all.
// A new folder takes its place here.
const FOLDER_ORDER = [
  "main",
  "installer",
  "store",
  "chrome",
  "archive",
  "importing",
  "scan",
  "settings",
  "collections",
  "update",
  "library",
  "status",
  "theme",
  "session",
  "ui",
  "i18n",
  "platform",
  "prefs",
  "frame",
  "native",
];

const SOURCE = /\.(ts|tsx)$/;
// Static imports and re-exports, side-effect imports and imports on demand.
const IMPORT = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)["'](\.{1,2}\/[^"']*)["']/g;

interface SourceFile {
  path: string; // relative to src/, with forward slashes
  text: string;
}

/** The folder a file under src/ belongs to, or "" for the entry files beside the folders. */
function folderOf(path: string): string {
  const slash = path.indexOf("/");
  return slash < 0 ? "" : path.slice(0, slash);
}

/** The folder an import reaches: "../native" is the folder's index, "./startReads" an entry file. */
function targetFolder(target: string, folders: Set<string>): string {
  const first = target.split("/")[0];
  return folders.has(first) ? first : "";
}

/** Every import of a file in one folder that reaches a folder listed at or above it. */
function importsAgainstDirection(files: SourceFile[], order: string[]): string[] {
  const rank = (folder: string) => (folder === "" ? -1 : order.indexOf(folder));
  const folders = new Set(files.map((file) => folderOf(file.path)));
  const faults: string[] = [];
  for (const file of files) {
    const from = folderOf(file.path);
    if (from !== "" && rank(from) < 0) faults.push(`${file.path}: folder ${from} has no place in the order`);
    for (const match of file.text.matchAll(IMPORT)) {
      const target = posix.normalize(posix.join(posix.dirname(file.path), match[1]));
      const to = targetFolder(target, folders);
      if (to === from || target.startsWith("..")) continue;
      if (rank(to) <= rank(from)) faults.push(`${file.path} imports ${match[1]}`);
    }
  }
  return faults;
}

function pageSources(root: string): SourceFile[] {
  return readdirSync(root, { recursive: true, encoding: "utf8" })
    .filter((name) => SOURCE.test(name))
    .map((name) => ({ path: relative(root, join(root, name)).split(sep).join("/"), text: readFileSync(join(root, name), "utf8") }));
}

describe("page folder direction", () => {
  const order = ["main", "store", "library", "ui"];
  const cases: [string, SourceFile[], string[]][] = [
    [
      "imports downwards, within a folder and from the entry",
      [
        { path: "main.tsx", text: 'import { MainPage } from "./main/MainPage";' },
        { path: "main/MainPage.tsx", text: 'import { StoreView } from "../store/StoreView";\nimport { x } from "./openDialog";' },
        { path: "store/StoreView.tsx", text: 'import { GameCard } from "../library/card/GameCard";\nimport "../ui/base.css";' },
        { path: "library/recent/Row.tsx", text: 'import { art } from "../art";\nconst p = import("../../ui/icons");' },
        { path: "library/launch.ts", text: 'import { invoke } from "../ui";' },
        { path: "ui/index.ts", text: "" },
      ],
      [],
    ],
    [
      "an import upwards, a peer's and one on demand",
      [
        { path: "store/StoreView.tsx", text: 'import { useLibrary } from "../main/useLibrary";' },
        { path: "main/MainPage.tsx", text: "" },
        { path: "ui/Dialog.tsx", text: 'import { open } from "../store";' },
        { path: "library/LibraryView.tsx", text: 'export { Row } from "../library/recent/Row";\nconst s = import("../store/StoreView");' },
      ],
      ["store/StoreView.tsx imports ../main/useLibrary", "ui/Dialog.tsx imports ../store", "library/LibraryView.tsx imports ../store/StoreView"],
    ],
    ["a folder with no place", [{ path: "extra/Thing.ts", text: "" }], ["extra/Thing.ts: folder extra has no place in the order"]],
  ];
  it.each(cases)("%s", (_name, files, faults) => {
    expect(importsAgainstDirection(files, order)).toEqual(faults);
  });

  it("holds for the page's sources", () => {
    expect(importsAgainstDirection(pageSources(join(__dirname, "../../src")), FOLDER_ORDER)).toEqual([]);
  });
});
