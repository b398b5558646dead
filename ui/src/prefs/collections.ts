// The user's own collections (vendelo_collections) and which items a collection shows.
// Components go through collectionStore, which calls these and tells its readers.
import { KEYS, isPlainObject, readRaw, writeRaw } from "./storage";

export interface CustomCollection {
  id: string;
  name: string;
  items: string[];
  showRecentAll?: boolean;
  showRecentPlay?: boolean;
  showRecentLaunch?: boolean;
  showSystemStatus?: boolean;
  showGamesGrid?: boolean;
  showAppsGrid?: boolean;
  showAllGrid?: boolean;
  [other: string]: unknown;
}

export interface CollectionState {
  /** As stored, in creation order. Entries that are not collections (no text id) are
   *  never shown but are written back in place, like unknown members. */
  customCollections: unknown[];
  [other: string]: unknown;
}

export type CollectionOption = "showRecentAll" | "showRecentPlay" | "showRecentLaunch" | "showSystemStatus" | "showGamesGrid" | "showAppsGrid" | "showAllGrid";

export const CUSTOM_PREFIX = "custom_";
export const BUILT_IN_SIDEBAR = ["games", "apps", "all"] as const;

export function isCustomCollectionId(id: string): boolean {
  return id.startsWith(CUSTOM_PREFIX);
}

function isCollection(entry: unknown): entry is CustomCollection {
  return isPlainObject(entry) && typeof entry.id === "string";
}

/** The collections the page shows, in stored order; name and items read leniently. */
export function customCollectionsOf(state: CollectionState): CustomCollection[] {
  return state.customCollections
    .filter(isCollection)
    .map((c) => (Array.isArray(c.items) && typeof c.name === "string" ? c : { ...c, name: String(c.name ?? ""), items: Array.isArray(c.items) ? c.items : [] }));
}

/** The stored record of a collection, to be changed in place. */
function storedCollection(state: CollectionState, id: string): CustomCollection | undefined {
  return state.customCollections.find((x): x is CustomCollection => isCollection(x) && x.id === id);
}

function defaultState(): CollectionState {
  return { customCollections: [] };
}

export function loadCollectionState(): CollectionState {
  try {
    const raw = readRaw(KEYS.collections);
    if (raw === null) return defaultState();
    const parsed: unknown = JSON.parse(raw);
    if (!isPlainObject(parsed)) throw new Error("collection state is not an object");
    const state = { ...defaultState(), ...parsed } as CollectionState;
    // A stored list of the wrong shape would break every reader; treat it as empty.
    if (!Array.isArray(state.customCollections)) state.customCollections = [];
    return state;
  } catch (error) {
    console.error("Failed to load collection state:", error);
    return defaultState();
  }
}

export function saveCollectionState(state: CollectionState): void {
  try {
    writeRaw(KEYS.collections, JSON.stringify(state));
  } catch (error) {
    console.error("Failed to save collection state:", error);
  }
}

function change(mutate: (state: CollectionState) => void): CollectionState {
  const state = loadCollectionState();
  mutate(state);
  saveCollectionState(state);
  return state;
}

export function createCustomCollection(name: string): CustomCollection {
  const state = loadCollectionState();
  // Two collections made within one millisecond still get distinct ids.
  let ms = Date.now();
  while (storedCollection(state, CUSTOM_PREFIX + String(ms))) ms += 1;
  const collection: CustomCollection = {
    id: CUSTOM_PREFIX + String(ms),
    name: name.trim(),
    items: [],
    showRecentAll: false,
    showRecentPlay: false,
    showRecentLaunch: false,
    showSystemStatus: false,
    showGamesGrid: false,
    showAppsGrid: false,
    showAllGrid: true,
  };
  state.customCollections.push(collection);
  saveCollectionState(state);
  return collection;
}

export function deleteCustomCollection(id: string): void {
  change((s) => {
    s.customCollections = s.customCollections.filter((c) => !(isCollection(c) && c.id === id));
  });
}

export function renameCustomCollection(id: string, name: string): void {
  change((s) => {
    const c = storedCollection(s, id);
    if (c) c.name = name.trim();
  });
}

export function addItemToCollection(collectionId: string, itemId: string): void {
  change((s) => {
    const c = storedCollection(s, collectionId);
    if (!c) return;
    if (!Array.isArray(c.items)) c.items = [];
    if (!c.items.includes(itemId)) c.items.push(itemId);
  });
}

export function removeItemFromCollection(collectionId: string, itemId: string): void {
  change((s) => {
    const c = storedCollection(s, collectionId);
    if (c) c.items = Array.isArray(c.items) ? c.items.filter((i) => i !== itemId) : [];
  });
}

/** The value an option has when the stored member is absent. */
export function optionValue(c: CustomCollection, option: CollectionOption): boolean {
  const v = c[option];
  if (typeof v === "boolean") return v;
  return option === "showAllGrid";
}

export function toggleCollectionOption(collectionId: string, option: CollectionOption): void {
  change((s) => {
    const c = storedCollection(s, collectionId);
    if (c) c[option] = !optionValue(c, option);
  });
}

export interface TypedItem {
  id: string;
  type: string;
}

export function itemsOfCollection<T extends TypedItem>(items: T[], collectionId: string, state: CollectionState): T[] {
  switch (collectionId) {
    case "all":
      return items;
    case "games":
      return items.filter((i) => i.type === "GAME");
    case "apps":
      return items.filter((i) => i.type === "APP");
    case "uploaded":
    case "favorites":
      return [];
  }
  const c = customCollectionsOf(state).find((x) => x.id === collectionId);
  if (!c) return [];
  const members = new Set(c.items);
  return items.filter((i) => members.has(i.id));
}
