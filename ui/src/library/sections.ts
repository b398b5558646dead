// What the library area shows for the active collection, top to bottom.
import { customCollectionsOf, isCustomCollectionId, optionValue, type CollectionState, type CustomCollection } from "../prefs/collections";
import type { GridKind, GridLayout } from "./gridItems";

export type BannerVariant = "mixed" | "play" | "launch";

export type Section = { kind: "banner"; variant: BannerVariant } | { kind: "status" } | { kind: "grid"; grid: GridKind; layout: GridLayout; title?: string };

/** The active custom collection, when the id names one that exists. */
export function activeCustomCollection(collectionId: string, state: CollectionState): CustomCollection | null {
  if (!isCustomCollectionId(collectionId)) return null;
  return customCollectionsOf(state).find((c) => c.id === collectionId) ?? null;
}

export function sectionsFor(collectionId: string, state: CollectionState): Section[] {
  switch (collectionId) {
    case "all":
      return [
        { kind: "banner", variant: "mixed" },
        { kind: "grid", grid: "apps", layout: "row" },
        { kind: "grid", grid: "games", layout: "row" },
        { kind: "grid", grid: "all", layout: "grid" },
      ];
    case "games":
      return [
        { kind: "banner", variant: "play" },
        { kind: "grid", grid: "games", layout: "grid" },
      ];
    case "apps":
      return [
        { kind: "banner", variant: "launch" },
        { kind: "grid", grid: "apps", layout: "grid" },
      ];
  }
  const c = activeCustomCollection(collectionId, state);
  if (!c) return [];
  const out: Section[] = [];
  if (optionValue(c, "showRecentAll")) out.push({ kind: "banner", variant: "mixed" });
  if (optionValue(c, "showRecentPlay")) out.push({ kind: "banner", variant: "play" });
  if (optionValue(c, "showRecentLaunch")) out.push({ kind: "banner", variant: "launch" });
  if (optionValue(c, "showSystemStatus")) out.push({ kind: "status" });
  if (optionValue(c, "showAllGrid")) out.push({ kind: "grid", grid: "all", layout: "grid", title: c.name });
  if (optionValue(c, "showGamesGrid")) out.push({ kind: "grid", grid: "games", layout: "grid" });
  if (optionValue(c, "showAppsGrid")) out.push({ kind: "grid", grid: "apps", layout: "grid" });
  return out;
}
