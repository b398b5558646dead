// The item editor's values and what Save and Cancel do with them. Uploads land in the
// custom folder at once (the preview needs the file), but nothing the library still names
// is deleted before Save; Save writes only the fields the editor changed over the item's
// current record, so a change made meanwhile elsewhere is kept.
import type { ImageTransform, Item } from "../item";
import { isHexColor } from "../../theme/themes";
import { DEFAULT_GRADIENT, type SlotName } from "./placement";

export const SLOT_NAMES: readonly SlotName[] = ["logo", "object", "icon"];

const PATH_KEY = { logo: "logoPath", object: "objectPath", icon: "iconPath" } as const;
const PLACEMENT_KEY = { logo: "logoTransform", object: "objectTransform", icon: "iconTransform" } as const;

export interface EditorValues {
  name: string;
  gradient: [string, string];
  type: "GAME" | "APP";
  paths: Record<SlotName, string | undefined>;
  placements: Record<SlotName, ImageTransform | undefined>;
}

function slotRecord<T>(get: (slot: SlotName) => T): Record<SlotName, T> {
  return { logo: get("logo"), object: get("object"), icon: get("icon") };
}

export function valuesFromItem(item: Item | null): EditorValues {
  return {
    name: item?.name ?? "",
    gradient: item ? [item.gradient[0], item.gradient[1]] : [...DEFAULT_GRADIENT],
    type: item?.type === "APP" ? "APP" : "GAME",
    paths: slotRecord((s) => (item?.[PATH_KEY[s]] as string | undefined) ?? undefined),
    placements: slotRecord((s) => (item?.[PLACEMENT_KEY[s]] as ImageTransform | undefined) ?? undefined),
  };
}

function samePlacement(a: ImageTransform | undefined, b: ImageTransform | undefined): boolean {
  if (!a || !b) return a === b;
  return a.scale === b.scale && a.x === b.x && a.y === b.y;
}

/** The item as the editor shows it (the live preview); nothing is written. */
export function previewItem(item: Item, v: EditorValues): Item {
  const out: Item = { ...item, name: v.name, gradient: v.gradient, type: v.type };
  for (const s of SLOT_NAMES) {
    if (v.paths[s] === undefined) delete out[PATH_KEY[s]];
    else out[PATH_KEY[s]] = v.paths[s];
    if (v.placements[s] === undefined) delete out[PLACEMENT_KEY[s]];
    else out[PLACEMENT_KEY[s]] = v.placements[s];
  }
  return out;
}

export function canSave(v: EditorValues): boolean {
  return v.name.trim() !== "";
}

/** The record to save: `current` with the fields that differ between `opened` and the editor
 *  replaced. An absent path or placement is left out, so the library clears it. */
export function recordToSave(current: Item, opened: Item, v: EditorValues): Item {
  const out: Item = { ...current };
  const name = v.name.trim() === "" ? opened.name : v.name.trim();
  if (name !== opened.name) out.name = name;
  const gradient: [string, string] = [out.gradient[0], out.gradient[1]];
  for (const i of [0, 1] as const) {
    // A colour still being typed is not a colour: that side stays as it was.
    if (isHexColor(v.gradient[i]) && v.gradient[i] !== opened.gradient[i]) gradient[i] = v.gradient[i];
  }
  out.gradient = gradient;
  if (v.type !== opened.type) out.type = v.type;
  const was = valuesFromItem(opened);
  for (const s of SLOT_NAMES) {
    if (v.paths[s] !== was.paths[s]) {
      if (v.paths[s] === undefined) delete out[PATH_KEY[s]];
      else out[PATH_KEY[s]] = v.paths[s];
    }
    if (!samePlacement(v.placements[s], was.placements[s])) {
      if (v.placements[s] === undefined) delete out[PLACEMENT_KEY[s]];
      else out[PLACEMENT_KEY[s]] = v.placements[s];
    }
  }
  return out;
}

function pathsOf(item: Item): Set<string> {
  return new Set(SLOT_NAMES.map((s) => item[PATH_KEY[s]]).filter((p): p is string => typeof p === "string" && p !== ""));
}

/** Files to remove once a save went through: art the record named before and no longer names,
 *  and copies this editing made that the record does not use. */
export function filesReplacedBySave(before: Item, saved: Item, uploaded: string[]): string[] {
  const kept = pathsOf(saved);
  const out: string[] = [];
  for (const p of [...pathsOf(before), ...uploaded]) if (!kept.has(p) && !out.includes(p)) out.push(p);
  return out;
}
