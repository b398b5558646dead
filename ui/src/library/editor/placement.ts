// Art slots of the item editor and the maths of placing art by wheel and drag.
import type { ImageTransform } from "../item";

export type SlotName = "logo" | "object" | "icon";

/** Each slot's area on the 168 x 216 card, in card pixels. */
export const SLOT_AREAS: Record<SlotName, { width: number; height: number }> = {
  logo: { width: 132, height: 44 },
  object: { width: 168, height: 216 },
  icon: { width: 130, height: 116 },
};

export const MIN_SCALE = 0.25;
export const MAX_SCALE = 4;

/** Preview pixels per card pixel: the area fitted into 220 x 200. */
export function previewFactor(slot: SlotName): number {
  const a = SLOT_AREAS[slot];
  return Math.min(220 / a.width, 200 / a.height);
}

export function previewBox(slot: SlotName): { width: number; height: number } {
  const a = SLOT_AREAS[slot];
  const f = previewFactor(slot);
  return { width: Math.round(a.width * f), height: Math.round(a.height * f) };
}

export function clampScale(scale: number): number {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
}

export function wheelPlacement(p: ImageTransform, deltaY: number): ImageTransform {
  return { scale: clampScale(p.scale * (1 - deltaY * 0.001)), x: p.x, y: p.y };
}

export interface DragStart {
  pointerX: number;
  pointerY: number;
  x: number;
  y: number;
}

/** Pointer movement in preview pixels becomes movement in card pixels. */
export function dragPlacement(start: DragStart, pointerX: number, pointerY: number, factor: number, scale: number): ImageTransform {
  return { scale, x: start.x + (pointerX - start.pointerX) / factor, y: start.y + (pointerY - start.pointerY) / factor };
}

/** The slots an item type shows; hidden slots keep their values. */
export function slotsFor(type: string): SlotName[] {
  return type === "APP" ? ["object", "icon"] : ["logo", "object"];
}

/** A colour field takes an edit only when the whole text is "#" and up to six hex digits. */
export function acceptsColorEdit(text: string): boolean {
  return /^#[0-9a-fA-F]{0,6}$/.test(text);
}

export const GRADIENT_PRESETS: readonly (readonly [string, string])[] = [
  ["#716ae7", "#9d98ef"],
  ["#2b7fff", "#6eaaff"],
  ["#ad46ff", "#cd8aff"],
  ["#ff6900", "#ffa050"],
  ["#00c950", "#4de88a"],
  ["#fc524a", "#ff8f8b"],
  ["#0ea5e9", "#67cef7"],
  ["#f59e0b", "#fbbf24"],
  ["#8b5cf6", "#a78bfa"],
  ["#ec4899", "#f472b6"],
  ["#14b8a6", "#5eead4"],
  ["#6366f1", "#818cf8"],
  ["#334155", "#64748b"],
  ["#1c1917", "#44403c"],
  ["#065f46", "#059669"],
  ["#7c2d12", "#c2410c"],
];

export const DEFAULT_GRADIENT: [string, string] = ["#716ae7", "#9d98ef"];

/** The text under an empty slot: "No Logo" with its first "Logo" replaced by the slot's label.
 *  A translation without that word uses the slot's own "No ..." text instead. */
export function emptySlotText(noLogo: string, slotLabel: string, ownText: string, slot: SlotName): string {
  if (slot === "logo") return noLogo;
  return noLogo.includes("Logo") ? noLogo.replace("Logo", () => slotLabel) : ownText;
}
