// Card order per grid (vendelo_order): grid key = kind + "_" + collection id.
import { KEYS, readObject, writeSafe } from "./storage";

export function gridKey(kind: "all" | "games" | "apps", collectionId: string): string {
  return kind + "_" + collectionId;
}

export function loadGridOrder(key: string): string[] {
  const value = readObject(KEYS.order)[key];
  return Array.isArray(value) ? value.filter((x): x is string => typeof x === "string") : [];
}

export function saveGridOrder(key: string, ids: string[]): void {
  const all = readObject(KEYS.order);
  all[key] = ids;
  writeSafe(KEYS.order, JSON.stringify(all));
}
