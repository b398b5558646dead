// A dialog, panel or popup as a keyboard layer while it is open (see keyLayers).
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { pushLayer } from "./keyLayers";

/** While `active`: a layer over the element; with `trap`, it takes the focus when it opens,
 *  keeps Tab and every key to itself, and gives the focus back to what had it on closing.
 *  Escape runs `onEscape` when this is the top layer (and nothing behind it sees the key). */
export function useKeyLayer(ref: RefObject<HTMLElement | null>, active: boolean, trap: boolean, onEscape?: () => void): void {
  const escape = useRef(onEscape);
  useEffect(() => {
    escape.current = onEscape;
  });
  // In the commit that shows the element, not after the paint: a key pressed in the first
  // frame of a dialog must already be its own, not the page's behind it.
  useLayoutEffect(() => {
    const root = ref.current;
    if (!active || !root) return;
    return pushLayer({ element: root, trap, escape: () => escape.current?.() });
  }, [ref, active, trap]);
}

/** A dialog or panel that owns the keyboard while `open`; Escape runs `onEscape` if given. */
export function useFocusTrap(ref: RefObject<HTMLElement | null>, open: boolean, onEscape?: () => void): void {
  useKeyLayer(ref, open, true, onEscape);
}
