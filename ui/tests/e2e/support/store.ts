// A Store list for the journeys: three groups, categories, one item without a cover and
// one without a checksum.
export function storeItem(id: string, group: string, name: string, over: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id,
    group,
    name,
    type: group === "apps" ? "APP" : "GAME",
    gradient: ["#203040", "#4060a0"],
    cover: "",
    categories: [],
    package: "packages/" + id + ".vdpkg",
    size: "12.5 MB",
    version: "1.2.0",
    description: "About " + name,
    sha256: "ab".repeat(32),
    ...over,
  };
}

export const STORE = {
  categories: ["Arcade", "Puzzle", "Tools", "Unused"],
  items: [
    storeItem("q.launcher", "quorvane", "Quorvane Tools", { type: "APP", categories: ["Tools"] }),
    storeItem("g.rally", "games", "Star Rally", { categories: ["Arcade"] }),
    storeItem("g.blocks", "games", "Block Drop", { categories: ["Puzzle", "Arcade"], sha256: undefined }),
    storeItem("g.cross", "games", "Rally Cross", { cover: "/bucket/vendelo/covers/cross.png" }),
    storeItem("a.paint", "apps", "Paint Box Studio", { categories: ["Tools"] }),
  ],
};
