// The web view's own menu only where it helps: editable fields and selected text.

export function allowsNativeMenu(target: EventTarget | null, selection: string): boolean {
  if (selection.length > 0) return true;
  if (!(target instanceof Element)) return false;
  return target.closest("input, textarea, [contenteditable]:not([contenteditable='false'])") !== null;
}

export function installContextMenuRule(doc: Document = document): () => void {
  const handler = (e: MouseEvent) => {
    const selection = doc.getSelection()?.toString() ?? "";
    if (!allowsNativeMenu(e.target, selection)) e.preventDefault();
  };
  doc.addEventListener("contextmenu", handler);
  return () => doc.removeEventListener("contextmenu", handler);
}
