import { useEffect, useState, type ReactNode } from "react";
import { X } from "./icons";

type MotionPart = typeof import("./DialogMotion");
let motionPart: MotionPart | null = null;
let motionLoad: Promise<MotionPart> | null = null;

/** Loads the animated part of dialogs; resolves at once after the first time. */
export function loadDialogMotion(): Promise<MotionPart> {
  return (motionLoad ??= import("./DialogMotion").then((part) => (motionPart = part)));
}

// The first open renders nothing until the animated part is there (a moment later), then
// the dialog enters as usual; a dialog never opened never loads it.
function useDialogMotion(open: boolean): MotionPart | null {
  const [, setLoaded] = useState(false);
  useEffect(() => {
    if (open && !motionPart) void loadDialogMotion().then(() => setLoaded(true));
  }, [open]);
  return motionPart;
}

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

/** A modal panel over the blurred backdrop that owns the keyboard while open (useFocusTrap);
 *  Escape and a backdrop click close it unless told not to. */
export function Dialog({ open, onClose, width, radius = 16, label, children, fadeBackdrop = false, layer = 50, closeOnBackdrop = true, closeOnEscape = true }: DialogProps) {
  const part = useDialogMotion(open);
  if (!part) return null;
  return (
    <part.DialogFrame
      open={open}
      onClose={onClose}
      width={width}
      radius={radius}
      label={label}
      fadeBackdrop={fadeBackdrop}
      layer={layer}
      closeOnBackdrop={closeOnBackdrop}
      closeOnEscape={closeOnEscape}
    >
      {children}
    </part.DialogFrame>
  );
}

interface DialogHeaderProps {
  icon: ReactNode;
  title: ReactNode;
  subtitle?: ReactNode;
  /** Without it there is no cross: a header with buttons of its own draws its close among them. */
  onClose?: () => void;
  closeLabel?: string;
  closeTestId?: string;
  /** The icon square's colours. */
  iconTone?: string;
  /** The row's frame: its rule, padding, height or background. */
  frame?: string;
  /** Buttons after the title, before the cross. */
  actions?: ReactNode;
}

/** A dialog's top row: a 40-pixel icon square, title and subtitle, and the close cross. */
export function DialogHeader({
  icon,
  title,
  subtitle,
  onClose,
  closeLabel,
  closeTestId,
  iconTone = "bg-primary/15 text-primary",
  frame = "border-b border-border px-5 py-4",
  actions,
}: DialogHeaderProps) {
  return (
    <div className={"flex items-center gap-3 " + frame}>
      <div className={"flex h-10 w-10 shrink-0 items-center justify-center rounded-[12px] " + iconTone}>{icon}</div>
      <div className="min-w-0 flex-1">
        <div data-testid="dialog-title" title={typeof title === "string" ? title : undefined} className="truncate text-base font-bold text-text">
          {title}
        </div>
        {/* A description is as long as its language needs: it wraps rather than hiding its end. */}
        {subtitle !== undefined && <div className="break-words text-xs text-text-secondary">{subtitle}</div>}
      </div>
      {actions}
      {onClose && (
        <button type="button" aria-label={closeLabel} data-testid={closeTestId} onClick={onClose} className="rounded-[8px] p-1.5 text-text-secondary hover:bg-border/50">
          <X size={16} />
        </button>
      )}
    </div>
  );
}
