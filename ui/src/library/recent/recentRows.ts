// Which items the recent banner rows show, and how a banner words its action.
import { recentOfType } from "../launch";
import type { Item } from "../item";
import type { BannerVariant } from "../sections";

export const BANNER_MAX = 6;

/** Games and applications alternately, newest game first, at most six in all. */
export function interleaveRecent<T>(games: T[], apps: T[], max = BANNER_MAX): T[] {
  const out: T[] = [];
  const longest = Math.max(games.length, apps.length);
  for (let p = 0; p < longest && out.length < max; p++) {
    if (p < games.length) out.push(games[p]);
    if (p < apps.length && out.length < max) out.push(apps[p]);
  }
  return out;
}

/** The items of a banner row, taken from the whole library whatever collection is shown. */
export function bannerItems(items: Item[], variant: BannerVariant): Item[] {
  const games = recentOfType(items, "GAME");
  const apps = recentOfType(items, "APP");
  if (variant === "play") return games;
  if (variant === "launch") return apps;
  return interleaveRecent(games, apps);
}

export function usesLaunchWording(variant: BannerVariant, type: string): boolean {
  return variant === "launch" || (variant === "mixed" && type === "APP");
}
