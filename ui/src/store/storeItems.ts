// The Store list as store_entries answers it, and what the Store view shows of it.

export interface StoreItem {
  id: string;
  group: string;
  name: string;
  type: string;
  /** Bottom colour first, then the top colour. */
  gradient: [string, string];
  cover: string;
  categories: string[];
  package: string;
  size: string;
  version: string;
  description: string;
  sha256?: string;
}

export interface StoreEntries {
  categories: string[];
  items: StoreItem[];
}

declare module "../native/commands" {
  interface CommandResults {
    store_entries: StoreEntries;
  }
}

export const STORE_GROUPS = ["quorvane", "games", "apps"] as const;
export type StoreGroup = (typeof STORE_GROUPS)[number];

export const EMPTY_ENTRIES: StoreEntries = { categories: [], items: [] };

/** A malformed answer counts as an empty list rather than breaking the view. */
export function entriesOrEmpty(answer: unknown): StoreEntries {
  const a = answer as Partial<StoreEntries> | null;
  if (!a || !Array.isArray(a.items)) return EMPTY_ENTRIES;
  return { categories: Array.isArray(a.categories) ? a.categories : [], items: a.items };
}

/** The group the Store opens on: the first that has items, so a list without any of the
 *  maker's own products does not open on an empty tab. The first group for an empty list. */
export function firstGroupWithItems(entries: StoreEntries): StoreGroup {
  return STORE_GROUPS.find((g) => entries.items.some((i) => i.group === g)) ?? STORE_GROUPS[0];
}

/** Category names, in the list's order, that some item of the group carries. */
export function categoryChoices(entries: StoreEntries, group: string): string[] {
  const used = new Set(entries.items.filter((i) => i.group === group).flatMap((i) => i.categories ?? []));
  return entries.categories.filter((c) => used.has(c));
}

/** The group's items narrowed by category and by a case-insensitive substring of the name. */
export function shownItems(entries: StoreEntries, group: string, category: string | null, search: string): StoreItem[] {
  const query = search.trim().toLowerCase();
  return entries.items.filter((i) => i.group === group && (category === null || (i.categories ?? []).includes(category)) && (query === "" || i.name.toLowerCase().includes(query)));
}

/** Ids of the library items that are installed; nothing else is compared. */
export function installedIds(items: { id: string; installed?: boolean }[]): Set<string> {
  return new Set(items.filter((i) => i.installed === true).map((i) => i.id));
}
