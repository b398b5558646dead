// The menu a right click on a card opens, at the pointer and kept inside the window.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { AppWindow, Check, ChevronRight, EyeOff, Folder, FolderMinus, FolderPlus, Gamepad2, Layers, Pencil, Play, Trash2 } from "../../ui/icons";
import { useLanguage } from "../../i18n/LanguageContext";
import { isCustomCollectionId, type CustomCollection } from "../../prefs/collections";
import { CARD_MENU_WIDTH, SUBMENU_WIDTH, cardMenuPosition, submenuLeft } from "../../ui/menuPlacement";
import { useDismiss } from "../../ui/useDismiss";
import type { Item } from "../item";

export { CARD_MENU_WIDTH, cardMenuPosition };

/** How long the collection submenu stays after the pointer has left it and its entry. */
export const SUBMENU_CLOSE_MS = 120;

interface MenuEntryProps {
  icon: ReactNode;
  label: ReactNode;
  onClick: () => void;
  danger?: boolean;
  muted?: boolean;
  testId?: string;
}

export function MenuEntry({ icon, label, onClick, danger = false, muted = false, testId }: MenuEntryProps) {
  const colour = danger ? "text-red-500 hover:bg-red-500/10" : (muted ? "text-text-secondary" : "text-text") + " hover:bg-primary/15";
  return (
    <button
      type="button"
      role="menuitem"
      data-testid={testId}
      onClick={onClick}
      className={"flex w-full items-center gap-2.5 rounded-[10px] px-3 py-1.5 text-left text-[13px] " + colour}
    >
      {icon}
      {label}
    </button>
  );
}

export interface CardMenuProps {
  item: Item;
  x: number;
  y: number;
  collections: CustomCollection[];
  activeCollectionId: string;
  onClose: () => void;
  onLaunch: () => void;
  onShowInFolder: () => void;
  onAddToCollection: (collectionId: string) => void;
  onRemoveFromCollection: () => void;
  onHide: () => void;
  onUninstall: () => void;
  onChangeType: () => void;
  onEdit: () => void;
  onManageProfiles: () => void;
}

const Separator = () => <div role="separator" className="mx-2 my-1 h-px bg-border" />;

export function CardMenu(props: CardMenuProps) {
  const { item, x, y, collections, activeCollectionId, onClose } = props;
  const { t } = useLanguage();
  const ref = useRef<HTMLDivElement>(null);
  const addEntry = useRef<HTMLDivElement>(null);
  const [submenuTop, setSubmenuTop] = useState<number | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useDismiss(ref, onClose, { trapFocus: true });
  useEffect(() => () => void (closeTimer.current && clearTimeout(closeTimer.current)), []);

  const pos = cardMenuPosition(x, y, window.innerWidth, window.innerHeight);
  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  const keepSubmenu = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    if (addEntry.current) setSubmenuTop(addEntry.current.getBoundingClientRect().top);
  };
  const leaveSubmenu = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => setSubmenuTop(null), SUBMENU_CLOSE_MS);
  };
  const isGame = item.type === "GAME";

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
      <MenuEntry testId="card-menu-launch" icon={<Play size={14} />} label={t.launch} onClick={run(props.onLaunch)} />
      <MenuEntry testId="card-menu-profiles" icon={<Layers size={14} />} label={t.manageLaunchProfiles} onClick={run(props.onManageProfiles)} muted />
      <Separator />
      <MenuEntry testId="card-menu-open-location" icon={<Folder size={14} />} label={t.openLocation} onClick={run(props.onShowInFolder)} />
      <div ref={addEntry} onMouseEnter={keepSubmenu} onMouseLeave={leaveSubmenu}>
        <MenuEntry
          testId="card-menu-add-to-collection"
          icon={<FolderPlus size={14} />}
          label={
            <>
              <span className="flex-1">{t.addToCollection}</span>
              <ChevronRight size={14} />
            </>
          }
          onClick={keepSubmenu}
        />
      </div>
      {isCustomCollectionId(activeCollectionId) && (
        <MenuEntry testId="card-menu-remove-from-collection" icon={<FolderMinus size={14} />} label={t.removeFromCollection} onClick={run(props.onRemoveFromCollection)} />
      )}
      <Separator />
      <MenuEntry
        testId="card-menu-change-type"
        icon={isGame ? <AppWindow size={14} /> : <Gamepad2 size={14} />}
        label={isGame ? t.changeToApp : t.changeToGame}
        onClick={run(props.onChangeType)}
      />
      <MenuEntry testId="card-menu-edit" icon={<Pencil size={14} />} label={t.editItem} onClick={run(props.onEdit)} />
      <Separator />
      <MenuEntry testId="card-menu-hide" icon={<EyeOff size={14} />} label={t.deleteFromInstaller} onClick={run(props.onHide)} danger />
      <MenuEntry testId="card-menu-uninstall" icon={<Trash2 size={14} />} label={t.uninstall} onClick={run(props.onUninstall)} danger />
      {submenuTop !== null && (
        <div
          role="menu"
          data-testid="collection-submenu"
          onMouseEnter={keepSubmenu}
          onMouseLeave={leaveSubmenu}
          className="fixed z-[10000] rounded-[14px] border border-border bg-card p-1.5 shadow-2xl"
          style={{ left: submenuLeft(pos.left, window.innerWidth), top: submenuTop, width: SUBMENU_WIDTH }}
        >
          {collections.length === 0 ? (
            <div className="px-3 py-2 text-[13px] text-text-secondary">{t.noCollections}</div>
          ) : (
            collections.map((c) => (
              <MenuEntry
                key={c.id}
                testId="submenu-collection"
                icon={<Folder size={14} />}
                label={
                  <>
                    <span className="min-w-0 flex-1 [overflow-wrap:anywhere]">{c.name}</span>
                    {c.items.includes(item.id) && <Check data-testid="submenu-check" size={14} className="text-primary" />}
                  </>
                }
                onClick={run(() => props.onAddToCollection(c.id))}
              />
            ))
          )}
        </div>
      )}
    </div>
  );
}
