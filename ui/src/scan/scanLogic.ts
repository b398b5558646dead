// What the scan dialog decides without drawing anything: id stems, colours, badges, and
// the one-at-a-time adding of the chosen programs.
import type { ItemType } from "../library/item";

/** One program the native scan found. */
export interface ScannedProgram {
  name: string;
  installPath: string;
  iconPath?: string | null;
  source: string;
  suggestedType: string;
  /** Set by the scan on the entry of the running program itself. */
  isVendelo?: boolean;
}

export interface ScanRow {
  program: ScannedProgram;
  selected: boolean;
  type: ItemType;
  /** The program is already a library item (or is this program): not offered by default. */
  inLibrary: boolean;
}

export interface CatalogMatch {
  id: string;
  name: string;
  type: string;
  gradient: [string, string];
}

/** The record sent for one added program: these keys and no others. */
export interface ScannedItem {
  id: string;
  name: string;
  type: string;
  gradient: [string, string];
  installPath: string;
  source: string;
  addedAt: number;
}

export const SCAN_PALETTE: readonly [string, string][] = [
  ["#716ae7", "#9d98ef"],
  ["#2b7fff", "#6eaaff"],
  ["#ad46ff", "#cd8aff"],
  ["#ff6900", "#ffa050"],
  ["#00c950", "#4de88a"],
  ["#6366f1", "#818cf8"],
];

const BADGES: Record<string, { label: string; color: string }> = {
  registry: { label: "Windows", color: "#9ca3af" },
  steam: { label: "Steam", color: "#1b9aff" },
  gog: { label: "GOG", color: "#9b49e8" },
};

export function sourceBadge(source: string): { label: string; color: string } {
  return Object.hasOwn(BADGES, source) ? BADGES[source] : { label: source, color: "#9ca3af" };
}

/** The id stem of a program the catalog does not know. */
export function nameSlug(name: string): string {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "_")
    .replace(/^_/, "")
    .replace(/_$/, "")
    .slice(0, 40);
}

export function randomGradient(random: () => number = Math.random): [string, string] {
  const pair = SCAN_PALETTE[Math.min(SCAN_PALETTE.length - 1, Math.floor(random() * SCAN_PALETTE.length))];
  return [pair[0], pair[1]];
}

/** One spelling per path text: "/" separators, none repeated or trailing, and Windows texts
 *  (a drive letter first) in lower case, as their letter case does not count. */
function pathKey(path: string): string {
  const key = path
    .trim()
    .replace(/[\\/]+/g, "/")
    .replace(/\/$/, "");
  return /^[a-z]:/i.test(key) ? key.toLowerCase() : key;
}

/** Whether a scanned install path is that of one of the library's items: the same path, or a
 *  folder holding the item's program. A root or a top-level folder ("C:\Games", "/opt") holds
 *  too many programs to say so. */
export function isLibraryProgram(installPath: string, itemPaths: readonly string[]): boolean {
  const found = pathKey(installPath);
  if (found === "") return false;
  const deep = found.split("/").filter((part) => part !== "" && !/^[a-z]:$/.test(part)).length >= 2;
  return itemPaths.some((p) => {
    const item = pathKey(p);
    return item === found || (deep && item.startsWith(found + "/"));
  });
}

/** The scan's rows, each selected unless its program is already in the library or is this
 *  program itself: adding those would make a second item of them. */
export function rowsOf(programs: ScannedProgram[], itemPaths: readonly string[] = []): ScanRow[] {
  return programs.map((program) => {
    const inLibrary = program.isVendelo === true || isLibraryProgram(program.installPath, itemPaths);
    return { program, selected: !inLibrary, type: program.suggestedType === "GAME" ? "GAME" : "APP", inLibrary };
  });
}

/** Rows whose name holds the search text, ignoring case; all rows for an empty text. */
export function filterRows(rows: ScanRow[], search: string): ScanRow[] {
  const needle = search.toLowerCase();
  return needle === "" ? rows : rows.filter((r) => r.program.name.toLowerCase().includes(needle));
}

let lastStamp = 0;

/** The current time in milliseconds, but always above the last one handed out: two programs
 *  of the same name added within one millisecond (x86 and x64 entries) keep distinct ids. */
export function uniqueStamp(now: number = Date.now()): number {
  lastStamp = Math.max(now, lastStamp + 1);
  return lastStamp;
}

export function scannedItem(row: ScanRow, match: CatalogMatch | null, now: number, stamp: number, gradient: () => [string, string]): ScannedItem {
  return {
    id: match ? match.id : nameSlug(row.program.name) + "_" + String(stamp),
    name: match ? match.name : row.program.name,
    type: match ? match.type : row.type,
    gradient: match ? match.gradient : gradient(),
    installPath: row.program.installPath,
    source: row.program.source,
    addedAt: now,
  };
}

export interface AddCalls {
  match: (name: string, installPath: string) => Promise<CatalogMatch | null>;
  upsert: (item: ScannedItem) => Promise<unknown>;
  now?: () => number;
  gradient?: () => [string, string];
}

/** Writes the selected rows in list order, each match awaited before its write; stops at the
 *  first failed write and rethrows it (the rows before it stay written). */
export async function addSelectedRows(rows: ScanRow[], calls: AddCalls): Promise<number> {
  const now = calls.now ?? Date.now;
  const gradient = calls.gradient ?? (() => randomGradient());
  let written = 0;
  for (const row of rows.filter((r) => r.selected)) {
    // A failed match is no failure: the program goes in unmatched.
    const match = await calls.match(row.program.name, row.program.installPath).catch(() => null);
    const time = now();
    await calls.upsert(scannedItem(row, match ?? null, time, uniqueStamp(time), gradient));
    written += 1;
  }
  return written;
}
