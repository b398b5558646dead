export interface PageParams {
  view: string;
  vdpkg: string;
  cover: string;
  /** The parsed store item, or null when absent or not JSON. */
  storeItem: unknown | null;
}

export function readParams(search: string): PageParams {
  const q = new URLSearchParams(search);
  const get = (k: string) => q.get(k) ?? "";
  let storeItem: unknown | null = null;
  const raw = get("storeItem");
  if (raw !== "") {
    try {
      storeItem = JSON.parse(raw);
    } catch {
      storeItem = null;
    }
  }
  return { view: get("view"), vdpkg: get("vdpkg"), cover: get("cover"), storeItem };
}
