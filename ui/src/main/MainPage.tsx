import { useCallback, useEffect, useRef, useState } from "react";
import { TitleBar } from "../chrome/TitleBar";
import { Sidebar, type MenuId } from "../chrome/Sidebar";
import { useCollections } from "../prefs/useCollections";
import { collectionStore } from "../prefs/collectionStore";
import { activeCustomCollection } from "../library/sections";
import type { Item } from "../library/item";
import { LibraryView } from "../library/LibraryView";
import { UninstallConfirm } from "../library/uninstall/UninstallConfirm";
import { useUninstallFlow } from "../library/uninstall/useUninstallFlow";
import { FALLBACK_SETTINGS } from "../library/item";
import { dialogSettings } from "../settings/settingsModel";
import { parseDeepLink } from "./deepLink";
import { SearchBar } from "./SearchBar";
import { UpdateBanner } from "../update/UpdateBanner";
import { useDeepLinks } from "./useDeepLinks";
import { useLibrary } from "../library/useLibrary";
import { mayInstallOnItsOwn, useLibraryStart } from "../library/useLibraryStart";
import { SetAsideNotice } from "../library/SetAsideNotice";
import { LazyPartView, lazyPart } from "../ui/lazyPart";
import { closeDialog, dialogItem, type DialogKind, type OpenDialog } from "./openDialog";

// Evaluated when first wanted: the first view shows none of them.
const settingsPart = lazyPart(() => import("../settings/SettingsDialog"));
const collectionOptionsPart = lazyPart(() => import("../collections/CollectionOptionsMenu"));
const storePart = lazyPart(() => import("../store/StoreView"));
const itemEditorPart = lazyPart(() => import("../library/editor/ItemEditor"));
const profilesPart = lazyPart(() => import("../library/profiles/LaunchProfilesDialog"));
const importPart = lazyPart(() => import("../importing/ImportDialog"));
const createArchivePart = lazyPart(() => import("../archive/CreateArchiveDialog"));
const openArchivePart = lazyPart(() => import("../archive/OpenArchiveDialog"));
const scanPart = lazyPart(() => import("../scan/ScanDialog"));

export function MainPage() {
  const lib = useLibrary();
  const start = useLibraryStart();
  // Said once: a dismissed notice stays away for the life of the page.
  const [setAsideDismissed, setSetAsideDismissed] = useState(false);
  const { state: collectionState, collections } = useCollections();
  const [menu, setMenu] = useState<MenuId>("library");
  const [collection, setCollection] = useState("all");
  const [searchOpen, setSearchOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [storeFocus, setStoreFocus] = useState<string | null>(null);
  // Counts settings saves: each starts the library view at the top.
  const [saves, setSaves] = useState(0);
  const [open, setOpen] = useState<OpenDialog>(null);
  const close = useCallback((kind: DialogKind) => setOpen((o) => closeDialog(o, kind)), []);
  const is = (kind: DialogKind) => open?.kind === kind;
  // The scan dialog opens from the settings and the import dialogs.
  const openScan = useCallback(() => setOpen({ kind: "scan" }), []);
  const uninstall = useUninstallFlow(lib.reload);
  // The id of an uninstall link, until the library it names has loaded.
  const [uninstallLink, setUninstallLink] = useState<string | null>(null);
  const [optionsAt, setOptionsAt] = useState<{ x: number; y: number } | null>(null);
  const closeOptions = useCallback(() => setOptionsAt(null), []);
  const customCollection = menu === "library" ? activeCustomCollection(collection, collectionState) : null;
  // Only the link the Store acted on is cleared: a newer one may have arrived between the
  // Store's render and its effect, and must still be followed.
  const clearStoreFocus = useCallback((handled: string) => setStoreFocus((focus) => (focus === handled ? null : focus)), []);
  const [updateDismissed, setUpdateDismissed] = useState(false);
  // The update check waits for the first library answer, so a slow library never lets it
  // install against a setting that says no.
  const [librarySettled, setLibrarySettled] = useState(false);
  useEffect(() => {
    if (!lib.loading) setLibrarySettled(true);
  }, [lib.loading]);

  // The stored default collection takes over whenever it arrives or changes.
  const defaultCollection = lib.library?.settings.defaultCollection;
  const seenDefault = useRef<string | undefined>(undefined);
  useEffect(() => {
    if (typeof defaultCollection === "string" && defaultCollection !== seenDefault.current) {
      seenDefault.current = defaultCollection;
      setCollection(defaultCollection);
    }
  }, [defaultCollection]);

  useDeepLinks(
    useCallback((url: string) => {
      const request = parseDeepLink(url);
      if (request?.kind === "uninstall") setUninstallLink(request.id);
      else if (request?.kind === "install") {
        setMenu("store");
        setStoreFocus(request.id);
      }
    }, []),
  );

  // An uninstall link waits for the library, then for the plan; it never runs without consent.
  const items = lib.items;
  const startUninstall = uninstall.start;
  useEffect(() => {
    if (uninstallLink === null || (!lib.loaded && lib.loading)) return;
    setUninstallLink(null);
    const item = items.find((i) => i.id === uninstallLink);
    if (item) startUninstall(item, { uninstallOnly: true });
  }, [uninstallLink, items, lib.loaded, lib.loading, startUninstall]);

  // Dialogs show the item's latest record.
  const latest = (item: Item | null) => (item ? (items.find((i) => i.id === item.id) ?? item) : null);
  const editing = dialogItem(open, "editor");
  const profilesFor = dialogItem(open, "profiles");

  return (
    <div data-testid="main-page" data-scan-open={is("scan")} className="flex h-full w-full flex-col rounded-[7px] bg-sidebar">
      {librarySettled && start.state && !updateDismissed && (
        <UpdateBanner autoInstall={mayInstallOnItsOwn(lib.library?.settings.autoInstallUpdates, start.state)} onDismiss={() => setUpdateDismissed(true)} />
      )}
      {start.state?.setAsidePath && !setAsideDismissed && (
        <SetAsideNotice path={start.state.setAsidePath} settingsRead={start.state.settingsRead} onDismiss={() => setSetAsideDismissed(true)} />
      )}
      <TitleBar
        searchOpen={searchOpen}
        onSearch={() => {
          if (searchOpen) setSearch("");
          setSearchOpen(!searchOpen);
        }}
      />
      {searchOpen && (
        <SearchBar
          value={search}
          onChange={setSearch}
          onClose={() => {
            setSearch("");
            setSearchOpen(false);
          }}
        />
      )}
      <div className="flex min-h-0 flex-1">
        <Sidebar
          activeMenu={menu}
          activeCollection={collection}
          onMenuChange={setMenu}
          onCollectionChange={(id) => {
            setCollection(id);
            setMenu("library");
          }}
          onOpenSettings={() => setOpen({ kind: "settings" })}
          onOpenImport={() => setOpen({ kind: "import" })}
        />
        <main
          data-testid="main-area"
          data-active-collection={collection}
          data-active-menu={menu}
          onContextMenu={(e) => {
            // Cards and banners stop their own right clicks; dialogs drawn inside the area keep theirs.
            if (!customCollection || (e.target as Element).closest("[role=dialog]")) return;
            e.preventDefault();
            setOptionsAt({ x: e.clientX, y: e.clientY });
          }}
          className="min-w-0 flex-1 overflow-hidden rounded-br-[14px] rounded-tl-[14px] border border-border bg-main-area"
        >
          {menu === "store" ? (
            <LazyPartView part={storePart} wanted render={({ StoreView }) => <StoreView searchQuery={search} focusItemId={storeFocus} onFocusHandled={clearStoreFocus} />} />
          ) : (
            <LibraryView
              items={items}
              loading={lib.loading}
              error={lib.error}
              onRetry={lib.reload}
              onLibraryChanged={lib.reload}
              collectionId={collection}
              topKey={collection + "#" + saves}
              collectionState={collectionState}
              search={search}
              onEditItem={(item) => setOpen({ kind: "editor", item })}
              onManageProfiles={(item) => setOpen({ kind: "profiles", item })}
            />
          )}
        </main>
      </div>
      <LazyPartView
        part={settingsPart}
        wanted={is("settings")}
        render={({ SettingsDialog }) => (
          <SettingsDialog
            open={is("settings")}
            settings={dialogSettings(lib.library?.settings ?? FALLBACK_SETTINGS)}
            collections={collections}
            onSaved={() => {
              setSaves((n) => n + 1);
              lib.reload();
              // A save makes the settings the user's: automatic installs may run again.
              start.refresh();
            }}
            onOpenScan={openScan}
            onClose={() => close("settings")}
          />
        )}
      />
      <LazyPartView
        part={itemEditorPart}
        wanted={editing !== null}
        render={({ ItemEditor }) => (
          <ItemEditor
            item={latest(editing)}
            open={editing !== null}
            onClose={() => close("editor")}
            onSaved={() => {
              lib.reload();
              close("editor");
            }}
          />
        )}
      />
      <LazyPartView
        part={profilesPart}
        wanted={profilesFor !== null}
        render={({ LaunchProfilesDialog }) => (
          <LaunchProfilesDialog item={latest(profilesFor)} open={profilesFor !== null} onClose={() => close("profiles")} onLaunched={lib.reload} />
        )}
      />
      <LazyPartView
        part={importPart}
        wanted={is("import")}
        render={({ ImportDialog }) => (
          <ImportDialog
            open={is("import")}
            onClose={() => close("import")}
            onImported={lib.reload}
            onOpenScan={openScan}
            onOpenPackArchive={() => setOpen({ kind: "packArchive" })}
            onOpenExtractArchive={() => setOpen({ kind: "extractArchive" })}
          />
        )}
      />
      <LazyPartView
        part={createArchivePart}
        wanted={is("packArchive")}
        render={({ CreateArchiveDialog }) => <CreateArchiveDialog open={is("packArchive")} onClose={() => close("packArchive")} />}
      />
      <LazyPartView
        part={openArchivePart}
        wanted={is("extractArchive")}
        render={({ OpenArchiveDialog }) => <OpenArchiveDialog open={is("extractArchive")} onClose={() => close("extractArchive")} />}
      />
      <LazyPartView
        part={scanPart}
        wanted={is("scan")}
        render={({ ScanDialog }) => <ScanDialog open={is("scan")} onClose={() => close("scan")} onImported={lib.reload} items={items} />}
      />
      <LazyPartView
        part={collectionOptionsPart}
        wanted={Boolean(customCollection && optionsAt)}
        render={({ CollectionOptionsMenu }) =>
          customCollection && optionsAt ? (
            <CollectionOptionsMenu
              collection={customCollection}
              position={optionsAt}
              onClose={closeOptions}
              onToggle={(option) => collectionStore.toggleOption(customCollection.id, option)}
            />
          ) : null
        }
      />
      <UninstallConfirm flow={uninstall} />
    </div>
  );
}
