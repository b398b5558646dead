// The menu a right click on a card opens, at the pointer and kept inside the window.
import { useRef, type ReactNode } from "react";
import { Layers, Pencil, Play } from "lucide-react";
import { useLanguage } from "../../i18n/LanguageContext";
import { useDismiss } from "../../ui/useDismiss";

export const CARD_MENU_WIDTH = 224;

/** The menu's corner: the pointer, moved in so the whole menu stays inside the window. */
export function cardMenuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.max(0, Math.min(x, width - 232)), top: Math.max(0, Math.min(y, height - 320)) };
}

interface CardMenuProps {
  x: number;
  y: number;
  onClose: () => void;
  onLaunch: () => void;
  onManageProfiles: () => void;
  onEdit: () => void;
}

export function CardMenu({ x, y, onClose, onLaunch, onManageProfiles, onEdit }: CardMenuProps) {
  const { t } = useLanguage();
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, onClose);
  const pos = cardMenuPosition(x, y, window.innerWidth, window.innerHeight);
  const entry = (testId: string, icon: ReactNode, label: string, action: () => void, muted = false) => (
    <button
      type="button"
      data-testid={testId}
      onClick={() => {
        action();
        onClose();
      }}
      className={"flex w-full items-center gap-2.5 rounded-[10px] px-3 py-2 text-left text-[13px] hover:bg-primary/15 " + (muted ? "text-text-secondary" : "text-text")}
    >
      {icon}
      {label}
    </button>
  );
  return (
    <div
      ref={ref}
      role="menu"
      data-testid="card-menu"
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
      className="fixed z-[9999] rounded-[14px] border border-border bg-card p-1.5 shadow-2xl"
      style={{ left: pos.left, top: pos.top, width: CARD_MENU_WIDTH }}
    >
      {entry("card-menu-launch", <Play size={14} />, t.launch, onLaunch)}
      {entry("card-menu-profiles", <Layers size={14} />, t.manageLaunchProfiles, onManageProfiles, true)}
      {entry("card-menu-edit", <Pencil size={14} />, t.editItem, onEdit)}
    </div>
  );
}
