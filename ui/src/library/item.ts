// The library's records as get_library gives them; members the page does not read pass through.

export type ItemType = "GAME" | "APP";

/** Placement of a piece of art in card pixels; absent means "not placed", which lays out differently. */
export interface ImageTransform {
  scale: number;
  x: number;
  y: number;
}

export const NEUTRAL_PLACEMENT: ImageTransform = { scale: 1, x: 0, y: 0 };

export interface Item {
  id: string;
  name: string;
  type: ItemType | string;
  /** Bottom colour first, top colour second. */
  gradient: [string, string];
  installPath: string;
  source?: string;
  hidden?: boolean;
  iconPath?: string;
  logoPath?: string;
  objectPath?: string;
  soundPath?: string;
  logoTransform?: ImageTransform;
  objectTransform?: ImageTransform;
  iconTransform?: ImageTransform;
  addedAt?: number;
  lastLaunched?: number | null;
  installed?: boolean;
  autoUpdate?: boolean;
  version?: string;
  [other: string]: unknown;
}

export interface LibrarySettings {
  language?: string;
  autoDetect?: boolean;
  defaultCollection?: string;
  installerTheme?: string;
  theme?: string;
  autoInstallUpdates?: boolean;
  [other: string]: unknown;
}

export interface LibraryData {
  items: Item[];
  settings: LibrarySettings;
}

/** Settings the page works with while the library cannot be loaded. */
export const FALLBACK_SETTINGS: LibrarySettings = {
  language: "en",
  autoDetect: true,
  defaultCollection: "all",
  installerTheme: "standard",
  theme: "default",
  autoInstallUpdates: false,
};

export function isApp(item: { type: string }): boolean {
  return item.type === "APP";
}

declare module "../native/commands" {
  interface CommandResults {
    get_library: LibraryData;
    find_uninstaller: UninstallerInfo;
  }
}

/** How an item would be uninstalled: "store" deletes its folder, "uninstaller" runs its own, "none" has no way. */
export interface UninstallerInfo {
  method: string;
  target: string;
  display: string;
}
