// The app data dialog's rules: what it lists, how an item leaves, and the two-click confirmation.
import type { Item } from "../library/item";

export function listedItems(items: Item[]): Item[] {
  return items.filter((i) => !i.hidden);
}

/** A title detected from the catalog would come back on the next scan, so it is hidden instead of removed. */
export function deleteCall(item: Item): { cmd: "set_item_hidden"; args: { id: string; hidden: true } } | { cmd: "remove_item"; args: { id: string } } {
  return item.source === "catalog" ? { cmd: "set_item_hidden", args: { id: item.id, hidden: true } } : { cmd: "remove_item", args: { id: item.id } };
}

/** A click on a row's delete button: the first arms that row (disarming any other), the second on the armed row confirms. */
export function deleteClick(awaiting: string | null, id: string): { awaiting: string | null; confirm: boolean } {
  return awaiting === id ? { awaiting, confirm: true } : { awaiting: id, confirm: false };
}
