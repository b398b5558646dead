// Ordered candidate addresses for an item's pictures and sound. Image and audio elements
// try them one after the other; nothing asks the native side which file exists.
import { bucketUrl } from "../native";
import { isApp } from "./item";

export const IMAGE_EXTS = ["png", "jpg", "jpeg", "webp", "gif"] as const;
export const SOUND_EXTS = ["mp3", "wav", "ogg"] as const;

/** Where the shared art lies: the bucket's origin and the product folder. */
export function bucketBase(): string {
  return bucketUrl() + "/vendelo";
}

/** Names under which shared art of an item may lie, most specific first; the id last. */
export function nameVariants(name: string, id: string): string[] {
  const lower = name.toLowerCase().trim();
  const joined = (sep: string) =>
    lower
      .replace(/[^a-z0-9]+/g, sep)
      .split(sep)
      .filter((s) => s !== "")
      .join(sep);
  const out: string[] = [];
  for (const v of [lower.replace(/[^a-z0-9]+/g, ""), joined("_"), joined("-"), id]) {
    if (v !== "" && !out.includes(v)) out.push(v);
  }
  return out;
}

// An id may hold "#", "?" or "%"; as a path segment it must not turn into a fragment or query.
const seg = (id: string) => encodeURIComponent(id);

function withExts(stem: string): string[] {
  return IMAGE_EXTS.map((ext) => stem + "." + ext);
}

function variantsWithExts(prefix: string, variants: string[], suffix = ""): string[] {
  return variants.flatMap((v) => withExts(prefix + seg(v) + suffix));
}

interface ArtItem {
  id: string;
  name: string;
  type: string;
  logoPath?: string;
  iconPath?: string;
  objectPath?: string;
  soundPath?: string;
}

function folderOf(type: string): string {
  return isApp({ type }) ? "apps" : "games";
}

export function logoCandidates(item: ArtItem, extra?: string | null, base = bucketBase()): string[] {
  if (item.logoPath) return [item.logoPath];
  return [...withExts(base + "/games/" + seg(item.id)), ...(extra ? [extra] : []), ...variantsWithExts("/games/", nameVariants(item.name, item.id))];
}

export function iconCandidates(item: ArtItem, extra?: string | null, base = bucketBase()): string[] {
  if (item.iconPath) return [item.iconPath];
  return [...withExts(base + "/apps/" + seg(item.id)), ...(extra ? [extra] : []), ...variantsWithExts("/apps/", nameVariants(item.name, item.id))];
}

export function objectCandidates(item: ArtItem, base = bucketBase()): string[] {
  if (item.objectPath) return [item.objectPath];
  const folder = folderOf(item.type);
  return [...withExts(base + "/" + folder + "/" + seg(item.id) + "_object"), ...variantsWithExts("/" + folder + "/", nameVariants(item.name, item.id), "_object")];
}

export function storeCoverCandidates(id: string, type: string, cover?: string | null, base = bucketBase()): string[] {
  const folder = folderOf(type);
  return [...withExts(base + "/" + folder + "/" + seg(id)), ...withExts("/" + folder + "/" + seg(id)), ...(cover ? [cover] : [])];
}

export function storeObjectCandidates(id: string, type: string, base = bucketBase()): string[] {
  const folder = folderOf(type);
  return [...withExts(base + "/" + folder + "/" + seg(id) + "_object"), ...withExts("/" + folder + "/" + seg(id) + "_object")];
}

export function soundCandidates(item: ArtItem, base = bucketBase()): string[] {
  return [
    ...(item.soundPath ? [item.soundPath] : []),
    ...SOUND_EXTS.map((ext) => base + "/sounds/" + seg(item.id) + "." + ext),
    ...nameVariants(item.name, item.id).map((v) => "/sounds/" + seg(v) + ".mp3"),
  ];
}
