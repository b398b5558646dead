// Launch profiles per item (vendelo_profiles).
import { KEYS, readObject, writeSafe } from "./storage";

export interface LaunchProfile {
  id: string;
  itemId: string;
  name: string;
  args: string;
  workingDir: string;
  showAsTile: boolean;
}

export function loadProfiles(itemId: string): LaunchProfile[] {
  const list = readObject(KEYS.profiles)[itemId];
  return Array.isArray(list) ? (list as LaunchProfile[]) : [];
}

export function saveProfile(profile: LaunchProfile): void {
  const all = readObject(KEYS.profiles);
  const list = Array.isArray(all[profile.itemId]) ? [...(all[profile.itemId] as LaunchProfile[])] : [];
  const at = list.findIndex((p) => p.id === profile.id);
  if (at >= 0) list[at] = profile;
  else list.push(profile);
  all[profile.itemId] = list;
  writeSafe(KEYS.profiles, JSON.stringify(all));
}

export function deleteProfile(itemId: string, profileId: string): void {
  const all = readObject(KEYS.profiles);
  const list = Array.isArray(all[itemId]) ? (all[itemId] as LaunchProfile[]) : [];
  all[itemId] = list.filter((p) => p.id !== profileId);
  writeSafe(KEYS.profiles, JSON.stringify(all));
}

export function newProfile(itemId: string): LaunchProfile {
  // Two profiles made within one millisecond still get distinct ids.
  const taken = new Set(loadProfiles(itemId).map((p) => p.id));
  let ms = Date.now();
  while (taken.has("profile_" + String(ms))) ms += 1;
  return { id: "profile_" + String(ms), itemId, name: "", args: "", workingDir: "", showAsTile: false };
}
