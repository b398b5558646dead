import { useSyncExternalStore } from "react";
import { collectionStore, type CollectionsSnapshot, type CollectionStore } from "./collectionStore";

/** The stored collections, kept current while the component is shown. */
export function useCollections(store: CollectionStore = collectionStore): CollectionsSnapshot {
  return useSyncExternalStore(store.subscribe, store.snapshot);
}
