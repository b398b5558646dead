import { useEffect, type RefObject } from "react";
import { useKeyLayer } from "./useFocusTrap";

interface DismissOptions {
  /** Whether the popup is shown now (for a popup drawn only while open, always). */
  open?: boolean;
  /** The popup owns the keyboard while open, as a dialog does (see useFocusTrap). */
  trapFocus?: boolean;
}

/** Closes a popup on a press outside it or on Escape (when it is the top keyboard layer). */
export function useDismiss(ref: RefObject<HTMLElement | null>, onClose: () => void, { open = true, trapFocus = false }: DismissOptions = {}): void {
  useKeyLayer(ref, open, trapFocus, onClose);
  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    window.addEventListener("mousedown", onPress);
    return () => window.removeEventListener("mousedown", onPress);
  }, [ref, onClose, open]);
}
