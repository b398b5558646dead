import { useEffect, type ReactNode } from "react";
import { AnimatePresence, motion } from "motion/react";
import { X } from "lucide-react";

export const PANEL_ENTER = {
  initial: { opacity: 0, scale: 0.96, y: 8 },
  animate: { opacity: 1, scale: 1, y: 0 },
  exit: { opacity: 0, scale: 0.96, y: 8 },
  transition: { duration: 0.26, ease: [0.16, 1, 0.3, 1] as const },
};

interface DialogProps {
  open: boolean;
  onClose: () => void;
  width: number;
  radius?: 14 | 16;
  label: string;
  children: ReactNode;
  fadeBackdrop?: boolean;
  /** Stacking layer; confirmations sit above other dialogs. */
  layer?: number;
  closeOnBackdrop?: boolean;
  closeOnEscape?: boolean;
}

/** A modal panel over the blurred backdrop; Escape and a backdrop click close it unless told not to. */
export function Dialog({ open, onClose, width, radius = 16, label, children, fadeBackdrop = false, layer = 50, closeOnBackdrop = true, closeOnEscape = true }: DialogProps) {
  useEffect(() => {
    if (!open || !closeOnEscape) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.stopPropagation();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, onClose, closeOnEscape]);

  return (
    <AnimatePresence>
      {open && (
        <motion.div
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
          <motion.div
            role="dialog"
            aria-modal="true"
            aria-label={label}
            className="border border-border bg-card text-text shadow-2xl"
            style={{ width, borderRadius: radius }}
            {...PANEL_ENTER}
          >
            {children}
          </motion.div>
        </motion.div>
      )}
    </AnimatePresence>
  );
}

interface DialogHeaderProps {
  icon: ReactNode;
  title: ReactNode;
  subtitle?: ReactNode;
  onClose: () => void;
  closeLabel: string;
}

/** A dialog's top row: a 40-pixel icon square, title and subtitle, and the close cross. */
export function DialogHeader({ icon, title, subtitle, onClose, closeLabel }: DialogHeaderProps) {
  return (
    <div className="flex items-center gap-3 border-b border-border px-5 py-4">
      <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-[12px] bg-primary/15 text-primary">{icon}</div>
      <div className="min-w-0 flex-1">
        <div data-testid="dialog-title" className="truncate text-base font-bold text-text">
          {title}
        </div>
        {subtitle !== undefined && <div className="truncate text-xs text-text-secondary">{subtitle}</div>}
      </div>
      <button type="button" aria-label={closeLabel} onClick={onClose} className="rounded-[8px] p-1.5 text-text-secondary hover:bg-border/50">
        <X size={16} />
      </button>
    </div>
  );
}
