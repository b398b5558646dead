// Customization packs (.vdkit) as the page shows and sends them.
import type { DialogFilter } from "../native";
import { baseName } from "../platform/path";

export interface PackManifest {
  version: string;
  createdAt: string;
  author?: string | null;
  description?: string | null;
  counts: { items: number; assets: number; sounds: number };
}

export interface ImportResult {
  success: boolean;
  itemsImported?: number;
  assetsImported?: number;
  soundsImported?: number;
  error?: string;
}

declare module "../native/commands" {
  interface CommandResults {
    preview_customizations: PackManifest;
    import_customizations: ImportResult;
  }
}

export const PACK_FILTERS: DialogFilter[] = [{ name: "Vendelo Pack", extensions: ["vdkit"] }];
export const DEFAULT_PACK_NAME = "customizations.vdkit";

/** Empty texts are left out, not sent empty. */
export function exportArgs(outputPath: string, author: string, description: string): { outputPath: string; author?: string; description?: string } {
  return { outputPath, author: author === "" ? undefined : author, description: description === "" ? undefined : description };
}

export const packFileName = baseName;

/** "by <author> • <date>", or the date alone for a pack without an author. */
export function packByline(manifest: PackManifest, formatDate: (d: Date) => string = (d) => d.toLocaleDateString()): string {
  const date = formatDate(new Date(manifest.createdAt));
  return manifest.author ? `by ${manifest.author} • ${date}` : date;
}
