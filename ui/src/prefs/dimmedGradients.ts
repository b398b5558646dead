import { KEYS, readSafe, writeSafe } from "./storage";

/** Only the exact text "true" turns dimmed card gradients on. */
export function loadDimmedGradients(): boolean {
  return readSafe(KEYS.dimmedGradients) === "true";
}

export function saveDimmedGradients(on: boolean): void {
  writeSafe(KEYS.dimmedGradients, on ? "true" : "false");
}
