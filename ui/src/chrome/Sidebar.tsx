import { useState, type MouseEvent } from "react";
import { Folder, FolderOpen, Gamepad2, LayoutGrid, Plus, Settings, Download, X } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import type { TextTable } from "../i18n/en";
import { BUILT_IN_SIDEBAR } from "../prefs/collections";
import { collectionStore } from "../prefs/collectionStore";
import { useCollections } from "../prefs/useCollections";
import { sessionStore } from "../session/sessionStore";
import { useSession } from "../session/useSession";
import { AccountBlock } from "./AccountBlock";
import { SidebarItem } from "./SidebarItem";
import { CollectionContextMenu, type MenuTarget } from "./CollectionContextMenu";
import { CollectionNameDialog } from "./CollectionNameDialog";
import { DeleteCollectionDialog } from "./DeleteCollectionDialog";
import { SignInDialog } from "./SignInDialog";

export type MenuId = "library" | "store";

interface SidebarProps {
  activeMenu: MenuId;
  activeCollection: string;
  onMenuChange: (menu: MenuId) => void;
  onCollectionChange: (id: string) => void;
  onOpenSettings: () => void;
  onOpenImport: () => void;
}

function builtInLabel(t: TextTable, id: string): string {
  if (id === "games" || id === "apps" || id === "all") return t[id];
  return id.charAt(0).toUpperCase() + id.slice(1);
}

type NameDialog = { mode: "create" } | { mode: "rename"; id: string; name: string } | null;

export function Sidebar(props: SidebarProps) {
  const { t } = useLanguage();
  const { session } = useSession();
  const { collections } = useCollections();
  const [nameDialog, setNameDialog] = useState<NameDialog>(null);
  const [toDelete, setToDelete] = useState<{ id: string; name: string } | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; target: MenuTarget } | null>(null);
  const [signInOpen, setSignInOpen] = useState(false);

  const openMenu = (e: MouseEvent, target: MenuTarget) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, target });
  };

  const submitName = (name: string) => {
    if (nameDialog?.mode === "rename") collectionStore.rename(nameDialog.id, name);
    else collectionStore.create(name);
  };

  const confirmDelete = () => {
    if (!toDelete) return;
    collectionStore.delete(toDelete.id);
    if (toDelete.id === props.activeCollection) props.onCollectionChange("all");
    setToDelete(null);
  };

  const icon = <Folder size={16} />;
  const activeIcon = <FolderOpen size={16} fill="currentColor" />;

  return (
    <aside data-testid="sidebar" className="flex h-full w-[260px] shrink-0 select-none flex-col rounded-bl-[7px] bg-sidebar px-5 pb-6 pt-5">
      <div className="mb-8">
        <AccountBlock session={session} onSignIn={() => setSignInOpen(true)} />
      </div>

      <div className="mb-6">
        <div className="mb-2 px-3 text-[10px] font-bold uppercase tracking-widest text-text-muted">{t.menu}</div>
        <SidebarItem
          testId="menu-library"
          icon={<LayoutGrid size={16} />}
          activeIcon={<LayoutGrid size={16} fill="currentColor" />}
          label={t.library}
          active={props.activeMenu === "library"}
          onClick={() => props.onMenuChange("library")}
        />
        <SidebarItem
          testId="menu-store"
          icon={<Gamepad2 size={16} />}
          activeIcon={<Gamepad2 size={16} fill="currentColor" />}
          label={t.store}
          active={props.activeMenu === "store"}
          onClick={() => props.onMenuChange("store")}
        />
      </div>

      <div data-testid="collections-section" className="flex min-h-0 flex-1 flex-col" onContextMenu={(e) => openMenu(e, { kind: "empty" })}>
        <div className="mb-2 flex items-center px-3">
          <span className="flex-1 text-[10px] font-bold uppercase tracking-widest text-text-muted">{t.collections}</span>
          <button
            type="button"
            aria-label={t.createCollection}
            data-testid="collection-add"
            onClick={() => setNameDialog({ mode: "create" })}
            className="rounded-md p-1 text-text-muted hover:bg-border/50 hover:text-text"
          >
            <Plus size={12} />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto">
          {BUILT_IN_SIDEBAR.map((id) => (
            <SidebarItem
              key={id}
              testId={"collection-" + id}
              small
              icon={icon}
              activeIcon={activeIcon}
              label={builtInLabel(t, id)}
              active={props.activeCollection === id}
              onClick={() => props.onCollectionChange(id)}
              onContextMenu={(e) => {
                // No menu of ours and none of the web view's.
                e.preventDefault();
                e.stopPropagation();
              }}
            />
          ))}
          {collections.length > 0 && <div className="mx-3 my-2 h-px bg-border" />}
          {collections.map((c) => (
            <SidebarItem
              key={c.id}
              testId={"collection-" + c.id}
              small
              icon={icon}
              activeIcon={activeIcon}
              label={c.name}
              active={props.activeCollection === c.id}
              onClick={() => props.onCollectionChange(c.id)}
              onContextMenu={(e) => openMenu(e, { kind: "collection", id: c.id, name: c.name })}
              trailing={
                <span
                  role="button"
                  aria-label={t.deleteCollection}
                  data-testid={"collection-delete-" + c.id}
                  onClick={(e) => {
                    e.stopPropagation();
                    setToDelete({ id: c.id, name: c.name });
                  }}
                  className="rounded-md p-0.5 text-red-500 opacity-0 transition-opacity group-hover:opacity-100 hover:bg-red-500/10"
                >
                  <X size={12} />
                </span>
              }
            />
          ))}
        </div>
      </div>

      <div className="my-4 h-px bg-border" />
      <SidebarItem testId="open-import" icon={<Download size={16} />} label={t.import} onClick={props.onOpenImport} />
      <SidebarItem testId="open-settings" icon={<Settings size={16} />} label={t.settings} onClick={props.onOpenSettings} />

      {menu && (
        <CollectionContextMenu
          x={menu.x}
          y={menu.y}
          target={menu.target}
          onClose={() => setMenu(null)}
          onCreate={() => setNameDialog({ mode: "create" })}
          onRename={() => menu.target.kind === "collection" && setNameDialog({ mode: "rename", id: menu.target.id, name: menu.target.name })}
          onDelete={() => menu.target.kind === "collection" && setToDelete({ id: menu.target.id, name: menu.target.name })}
        />
      )}
      <CollectionNameDialog
        open={nameDialog !== null}
        mode={nameDialog?.mode ?? "create"}
        initialName={nameDialog?.mode === "rename" ? nameDialog.name : ""}
        onClose={() => setNameDialog(null)}
        onSubmit={submitName}
      />
      <DeleteCollectionDialog open={toDelete !== null} name={toDelete?.name ?? ""} onClose={() => setToDelete(null)} onConfirm={confirmDelete} />
      <SignInDialog open={signInOpen} onClose={() => setSignInOpen(false)} onSuccess={(user) => sessionStore.signedIn(user)} />
    </aside>
  );
}
