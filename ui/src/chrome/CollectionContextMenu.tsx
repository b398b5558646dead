import { useRef } from "react";
import { FolderPlus, Pencil, Trash2 } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import { clampMenuPosition, MENU_WIDTH } from "./contextMenuPosition";
import { useDismiss } from "../ui/useDismiss";

export type MenuTarget = { kind: "empty" } | { kind: "collection"; id: string; name: string };

interface Props {
  x: number;
  y: number;
  target: MenuTarget;
  onCreate: () => void;
  onRename: () => void;
  onDelete: () => void;
  onClose: () => void;
}

const ENTRY = "flex w-full items-center gap-2 rounded-[12px] px-3 py-[7px] text-left text-sm transition-colors";

export function CollectionContextMenu({ x, y, target, onCreate, onRename, onDelete, onClose }: Props) {
  const { t } = useLanguage();
  const ref = useRef<HTMLDivElement>(null);
  const { left, top } = clampMenuPosition(x, y, window.innerWidth, window.innerHeight);

  useDismiss(ref, onClose, { trapFocus: true });

  const run = (action: () => void) => () => {
    action();
    onClose();
  };

  return (
    <div
      ref={ref}
      role="menu"
      data-testid="collection-menu"
      className="fixed z-[100] rounded-[14px] border border-border bg-card p-1 shadow-2xl"
      style={{ left, top, width: MENU_WIDTH }}
    >
      {target.kind === "empty" ? (
        <button type="button" role="menuitem" onClick={run(onCreate)} className={ENTRY + " text-text-secondary hover:bg-border"}>
          <FolderPlus size={14} />
          {t.createCollection}
        </button>
      ) : (
        <>
          <button type="button" role="menuitem" onClick={run(onRename)} className={ENTRY + " text-text-secondary hover:bg-border"}>
            <Pencil size={14} />
            {t.renameCollection}
          </button>
          <button type="button" role="menuitem" onClick={run(onDelete)} className={ENTRY + " text-red-500 hover:bg-red-500/10"}>
            <Trash2 size={14} />
            {t.deleteCollection}
          </button>
        </>
      )}
    </div>
  );
}
