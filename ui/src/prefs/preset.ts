import { writeSafe } from "./storage";

/** Writes the page's own preference entries of a preset; anything else is ignored. */
export function applyPreset(preset: Record<string, unknown> | undefined): void {
  if (!preset) return;
  for (const [key, value] of Object.entries(preset)) {
    if (key.startsWith("vendelo_") && typeof value === "string") writeSafe(key, value);
  }
}
