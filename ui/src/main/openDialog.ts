// Which of the main page's dialogs is open: at most one, since each closes itself before it
// opens the next (settings and import open the scan, import the archive dialogs).
import type { Item } from "../library/item";

export type OpenDialog = { kind: "settings" | "import" | "packArchive" | "extractArchive" | "scan" } | { kind: "editor" | "profiles"; item: Item } | null;

export type DialogKind = NonNullable<OpenDialog>["kind"];

/** A dialog's close ends only itself: a late close (a timer, an answer) of one that has
 *  already handed over to the next must not close that one. */
export function closeDialog(open: OpenDialog, kind: DialogKind): OpenDialog {
  return open?.kind === kind ? null : open;
}

/** The item an item dialog was opened for, while it is the one open. */
export function dialogItem(open: OpenDialog, kind: "editor" | "profiles"): Item | null {
  return open?.kind === kind ? open.item : null;
}
