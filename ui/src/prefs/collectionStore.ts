// The page's one owner of the user's collections. Components read them through
// useCollections and change them through this store, which writes storage (each change
// loads the stored state first) and then tells every subscriber. A write by another
// window of the app reaches it through the storage event.
import {
  addItemToCollection,
  createCustomCollection,
  customCollectionsOf,
  deleteCustomCollection,
  loadCollectionState,
  removeItemFromCollection,
  renameCustomCollection,
  toggleCollectionOption,
  type CollectionOption,
  type CollectionState,
  type CustomCollection,
} from "./collections";
import { KEYS } from "./storage";

export interface CollectionsSnapshot {
  state: CollectionState;
  /** The collections shown, in stored order. */
  collections: CustomCollection[];
}

type Listener = () => void;

export class CollectionStore {
  private current: CollectionsSnapshot | null = null;
  private listeners = new Set<Listener>();

  private readonly onStorage = (e: StorageEvent) => {
    if (e.key === KEYS.collections || e.key === null) this.reload();
  };

  /** Read on first use, then again after every change; the same object until something changed. */
  snapshot = (): CollectionsSnapshot => {
    if (!this.current) this.current = read();
    return this.current;
  };

  subscribe = (listener: Listener): (() => void) => {
    if (this.listeners.size === 0) window.addEventListener("storage", this.onStorage);
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size === 0) window.removeEventListener("storage", this.onStorage);
    };
  };

  create(name: string): CustomCollection {
    return this.after(() => createCustomCollection(name));
  }

  rename(id: string, name: string): void {
    this.after(() => renameCustomCollection(id, name));
  }

  delete(id: string): void {
    this.after(() => deleteCustomCollection(id));
  }

  addItem(collectionId: string, itemId: string): void {
    this.after(() => addItemToCollection(collectionId, itemId));
  }

  removeItem(collectionId: string, itemId: string): void {
    this.after(() => removeItemFromCollection(collectionId, itemId));
  }

  toggleOption(collectionId: string, option: CollectionOption): void {
    this.after(() => toggleCollectionOption(collectionId, option));
  }

  reload(): void {
    this.current = read();
    for (const l of [...this.listeners]) l();
  }

  private after<T>(change: () => T): T {
    const result = change();
    this.reload();
    return result;
  }
}

function read(): CollectionsSnapshot {
  const state = loadCollectionState();
  return { state, collections: customCollectionsOf(state) };
}

export const collectionStore = new CollectionStore();
