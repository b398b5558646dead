// The animated part of Dialog, loaded the first time a dialog opens: the animation library
// is a quarter of the page's script and the first view needs none of it.
import { useRef, type ReactNode } from "react";
import { AnimatePresence, MotionScope, m } from "./motion";
import { useFocusTrap } from "./useFocusTrap";

export const PANEL_ENTER = {
  initial: { opacity: 0, scale: 0.96, y: 8 },
  animate: { opacity: 1, scale: 1, y: 0 },
  exit: { opacity: 0, scale: 0.96, y: 8 },
  transition: { duration: 0.26, ease: [0.16, 1, 0.3, 1] as const },
};

export interface DialogFrameProps {
  open: boolean;
  onClose: () => void;
  width: number;
  radius: 14 | 16;
  label: string;
  children: ReactNode;
  fadeBackdrop: boolean;
  layer: number;
  closeOnBackdrop: boolean;
  closeOnEscape: boolean;
}

export function DialogFrame({ open, onClose, width, radius, label, children, fadeBackdrop, layer, closeOnBackdrop, closeOnEscape }: DialogFrameProps) {
  const panel = useRef<HTMLDivElement>(null);
  useFocusTrap(panel, open, closeOnEscape ? onClose : undefined);
  return (
    <MotionScope>
      <AnimatePresence>
        {open && (
          <m.div
            key="backdrop"
            className="fixed inset-0 flex items-center justify-center bg-black/60 backdrop-blur-[8px]"
            style={{ zIndex: layer }}
            initial={{ opacity: fadeBackdrop ? 0 : 1 }}
            animate={{ opacity: 1 }}
            exit={{ opacity: 0 }}
            transition={{ duration: 0.2, ease: [0.25, 1, 0.5, 1] }}
            onMouseDown={(e) => {
              if (closeOnBackdrop && e.target === e.currentTarget) onClose();
            }}
          >
            <m.div
              ref={panel}
              role="dialog"
              aria-modal="true"
              tabIndex={-1}
              aria-label={label}
              className="border border-border bg-card text-text shadow-2xl outline-none"
              style={{ width, borderRadius: radius }}
              {...PANEL_ENTER}
            >
              {children}
            </m.div>
          </m.div>
        )}
      </AnimatePresence>
    </MotionScope>
  );
}
