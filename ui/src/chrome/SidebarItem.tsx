import type { MouseEvent, ReactNode } from "react";

interface SidebarItemProps {
  icon: ReactNode;
  activeIcon?: ReactNode;
  label: string;
  active?: boolean;
  small?: boolean;
  onClick?: () => void;
  onContextMenu?: (e: MouseEvent<HTMLButtonElement>) => void;
  trailing?: ReactNode;
  testId?: string;
}

export function SidebarItem({ icon, activeIcon, label, active = false, small = false, onClick, onContextMenu, trailing, testId }: SidebarItemProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      data-active={active ? "true" : undefined}
      onClick={onClick}
      onContextMenu={onContextMenu}
      className={
        "group flex w-full items-center gap-3 rounded-[10px] px-3 text-left text-sm font-normal transition-colors " +
        (small ? "py-2 " : "py-2.5 ") +
        (active ? "bg-primary-light text-primary" : "text-text-secondary hover:bg-border/50")
      }
    >
      <span className={"flex shrink-0 " + (active ? "text-primary" : "text-text-muted")}>{active ? (activeIcon ?? icon) : icon}</span>
      <span title={label} className="min-w-0 flex-1 truncate">
        {label}
      </span>
      {trailing}
    </button>
  );
}
