// Which items a library section shows and in what order.
import type { TextTable } from "../i18n/en";
import { itemsOfCollection, type CollectionState } from "../prefs/collections";
import type { Item } from "./item";

export type GridKind = "all" | "games" | "apps";
export type GridLayout = "grid" | "row";

/** The items of one section before ordering: collection, visibility, kind, then search. */
export function sectionItems(items: Item[], collectionId: string, state: CollectionState, kind: GridKind, search: string): Item[] {
  const needle = search.toLowerCase();
  const filtering = search.trim() !== "";
  return itemsOfCollection(items, collectionId, state).filter(
    (i) =>
      i.hidden !== true &&
      i.installed !== false &&
      (kind === "all" ? true : kind === "games" ? i.type === "GAME" : i.type === "APP") &&
      // The emptiness test trims; the match uses the text as typed.
      (!filtering || i.name.toLowerCase().includes(needle)),
  );
}

/** Stored ids that are present first, in stored order, then the rest in library order. */
export function applyOrder<T extends { id: string }>(items: T[], order: string[]): T[] {
  if (order.length === 0) return items;
  const byId = new Map(items.map((i) => [i.id, i]));
  const placed = new Set<string>();
  const out: T[] = [];
  for (const id of order) {
    const item = byId.get(id);
    if (item && !placed.has(id)) {
      placed.add(id);
      out.push(item);
    }
  }
  for (const item of items) if (!placed.has(item.id)) out.push(item);
  return out;
}

/** The shown ids with the dragged one moved to the target's index; null when nothing changes. */
export function moveId(ids: string[], dragged: string, target: string | null | undefined): string[] | null {
  if (target == null || target === dragged) return null;
  const from = ids.indexOf(dragged);
  const to = ids.indexOf(target);
  if (from < 0 || to < 0) return null;
  const out = ids.slice();
  out.splice(from, 1);
  out.splice(to, 0, dragged);
  return out;
}

export function sectionTexts(t: TextTable, kind: GridKind, title?: string): { title: string; subtitle: string } {
  if (kind === "games") return { title: title ?? t.myGames, subtitle: t.installedGamesFirst };
  if (kind === "apps") return { title: title ?? t.myApps, subtitle: t.installedAppsFirst };
  return { title: title ?? t.myLibrary, subtitle: t.installedItemsFirst };
}
