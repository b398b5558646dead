// Pictures for the journeys: SVG files of known sizes, so the page's layout rules
// (a wide object covers the card, a tall one sits on its bottom edge) can be checked.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

export function svg(width: number, height: number, color = "#e04040"): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><rect width="100%" height="100%" fill="${color}"/></svg>`;
}

/** Bucket art by path below the bucket's origin; anything else answers 404. */
export const BUCKET_ART: Record<string, string> = {
  "/vendelo/games/logoed.png": svg(300, 100, "#f0c030"),
  "/vendelo/games/wide_object.png": svg(160, 100),
  "/vendelo/games/tall_object.png": svg(159, 100),
  "/vendelo/apps/a1_object.png": svg(168, 120, "#3070f0"),
  "/vendelo/games/g.rally.png": svg(264, 88, "#f08030"),
};

/** Files of the stand-in custom folder, relative to it. */
export const CUSTOM_FILES: Record<string, string> = {
  "games/logo.svg": svg(264, 88, "#20c0a0"),
  "games/object.svg": svg(100, 300, "#a020c0"),
  "games/upload.svg": svg(200, 200, "#c0a020"),
  "apps/icon.svg": svg(64, 64, "#20a0ff"),
  // As large as a card's icon may be drawn.
  "apps/big_icon.svg": svg(130, 116, "#20a0ff"),
  "sounds/click.mp3": "not really a sound",
};

export function writeCustomFixtures(customDir: string): void {
  for (const [rel, text] of Object.entries(CUSTOM_FILES)) {
    mkdirSync(join(customDir, rel, ".."), { recursive: true });
    writeFileSync(join(customDir, rel), text);
  }
}
