// The web view's local storage, shared by both windows. Reads never throw.

export const KEYS = {
  language: "vendelo_language",
  collections: "vendelo_collections",
  order: "vendelo_order",
  theme: "vendelo_theme",
  customColors: "vendelo_custom_colors",
  dimmedGradients: "vendelo_dimmed_gradients",
  profiles: "vendelo_profiles",
} as const;

/** Raw read; throws what the storage throws (callers decide how to report it). */
export function readRaw(key: string): string | null {
  return window.localStorage.getItem(key);
}

export function writeRaw(key: string, value: string): void {
  window.localStorage.setItem(key, value);
}

export function readSafe(key: string): string | null {
  try {
    return readRaw(key);
  } catch {
    return null;
  }
}

export function writeSafe(key: string, value: string): void {
  try {
    writeRaw(key, value);
  } catch {
    // Preferences are best effort.
  }
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** A JSON object stored under key, or {} when absent, unreadable or not an object. */
export function readObject(key: string): Record<string, unknown> {
  const raw = readSafe(key);
  if (raw === null) return {};
  try {
    const parsed: unknown = JSON.parse(raw);
    return isPlainObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}
