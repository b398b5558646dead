import { useCallback, useEffect, useRef, useState } from "react";
import { TitleBar } from "../chrome/TitleBar";
import { Sidebar, type MenuId } from "../chrome/Sidebar";
import { useLanguage } from "../i18n/LanguageContext";
import { withName } from "../i18n/text";
import { invoke } from "../native";
import { useCollections } from "../prefs/useCollections";
import { collectionStore } from "../prefs/collectionStore";
import { activeCustomCollection } from "../library/sections";
import type { Item, UninstallerInfo } from "../library/item";
import { LibraryView } from "../library/LibraryView";
import { ConfirmDialog } from "../library/uninstall/ConfirmDialog";
import { FALLBACK_SETTINGS } from "../library/item";
import { dialogSettings } from "../settings/settingsModel";
import { parseDeepLink } from "./deepLink";
import { SearchBar } from "./SearchBar";
import { UpdateBanner } from "../update/UpdateBanner";
import { useDeepLinks } from "./useDeepLinks";
import { useLibrary } from "./useLibrary";
import { LazyPartView, lazyPart } from "../ui/lazyPart";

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

interface UninstallRequest {
  id: string;
  plan?: { item: Item; info: UninstallerInfo };
}

export function MainPage() {
  const { t } = useLanguage();
  const lib = useLibrary();
  const { state: collectionState, collections } = useCollections();
  const [menu, setMenu] = useState<MenuId>("library");
  const [collection, setCollection] = useState("all");
  const [searchOpen, setSearchOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [editing, setEditing] = useState<Item | null>(null);
  const [profilesFor, setProfilesFor] = useState<Item | null>(null);
  const [storeFocus, setStoreFocus] = useState<string | null>(null);
  const [uninstall, setUninstall] = useState<UninstallRequest | null>(null);
  const [uninstallBusy, setUninstallBusy] = useState(false);
  const [importOpen, setImportOpen] = useState(false);
  const [packArchiveOpen, setPackArchiveOpen] = useState(false);
  const [extractArchiveOpen, setExtractArchiveOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  // The scan dialog opens on this flag, from the settings and the import dialogs.
  const [scanOpen, setScanOpen] = useState(false);
  const openScan = useCallback(() => setScanOpen(true), []);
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
      if (request?.kind === "uninstall") setUninstall({ id: request.id });
      else if (request?.kind === "install") {
        setMenu("store");
        setStoreFocus(request.id);
      }
    }, []),
  );

  // An uninstall request waits for the library, then for the plan; it never runs without consent.
  const items = lib.items;
  useEffect(() => {
    if (!uninstall || uninstall.plan || !lib.loaded && lib.loading) return;
    const item = items.find((i) => i.id === uninstall.id);
    if (!item) {
      setUninstall(null);
      return;
    }
    let live = true;
    invoke("find_uninstaller", { id: item.id }).then(
      (info) => {
        if (!live) return;
        if (info && (info.method === "store" || info.method === "uninstaller")) setUninstall({ id: item.id, plan: { item, info } });
        else setUninstall(null);
      },
      () => live && setUninstall(null),
    );
    return () => {
      live = false;
    };
  }, [uninstall, items, lib.loaded, lib.loading]);

  const confirmUninstall = () => {
    const plan = uninstall?.plan;
    if (!plan) return;
    setUninstallBusy(true);
    invoke("uninstall_item", { id: plan.item.id, method: plan.info.method, target: plan.info.target })
      .then(
        () => {
          setUninstall(null);
          lib.reload();
        },
        (e) => console.error("Uninstall failed:", e),
      )
      .finally(() => setUninstallBusy(false));
  };

  // Dialogs show the item's latest record.
  const latest = (item: Item | null) => (item ? (items.find((i) => i.id === item.id) ?? item) : null);
  const plan = uninstall?.plan;

  return (
    <div data-testid="main-page" data-scan-open={scanOpen} className="flex h-full w-full flex-col overflow-hidden rounded-[7px] bg-sidebar">
      {librarySettled && !updateDismissed && (
        <UpdateBanner autoInstall={lib.library?.settings.autoInstallUpdates ?? true} onDismiss={() => setUpdateDismissed(true)} />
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
          onOpenSettings={() => setSettingsOpen(true)}
          onOpenImport={() => setImportOpen(true)}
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
            <LazyPartView
              part={storePart}
              wanted
              render={({ StoreView }) => <StoreView searchQuery={search} focusItemId={storeFocus} onFocusHandled={clearStoreFocus} />}
            />
          ) : (
            <LibraryView
              items={items}
              loading={lib.loading}
              error={lib.error}
              onRetry={lib.reload}
              onLibraryChanged={lib.reload}
              collectionId={collection}
              collectionState={collectionState}
              search={search}
              onEditItem={setEditing}
              onManageProfiles={setProfilesFor}
            />
          )}
        </main>
      </div>
      <LazyPartView
        part={settingsPart}
        wanted={settingsOpen}
        render={({ SettingsDialog }) => (
          <SettingsDialog
            open={settingsOpen}
            settings={dialogSettings(lib.library?.settings ?? FALLBACK_SETTINGS)}
            collections={collections}
            onSaved={lib.reload}
            onOpenScan={openScan}
            onClose={() => setSettingsOpen(false)}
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
            onClose={() => setEditing(null)}
            onSaved={() => {
              lib.reload();
              setEditing(null);
            }}
          />
        )}
      />
      <LazyPartView
        part={profilesPart}
        wanted={profilesFor !== null}
        render={({ LaunchProfilesDialog }) => (
          <LaunchProfilesDialog item={latest(profilesFor)} open={profilesFor !== null} onClose={() => setProfilesFor(null)} onLaunched={lib.reload} />
        )}
      />
      <LazyPartView
        part={importPart}
        wanted={importOpen}
        render={({ ImportDialog }) => (
          <ImportDialog
            open={importOpen}
            onClose={() => setImportOpen(false)}
            onImported={lib.reload}
            onOpenScan={openScan}
            onOpenPackArchive={() => setPackArchiveOpen(true)}
            onOpenExtractArchive={() => setExtractArchiveOpen(true)}
          />
        )}
      />
      <LazyPartView
        part={createArchivePart}
        wanted={packArchiveOpen}
        render={({ CreateArchiveDialog }) => <CreateArchiveDialog open={packArchiveOpen} onClose={() => setPackArchiveOpen(false)} />}
      />
      <LazyPartView
        part={openArchivePart}
        wanted={extractArchiveOpen}
        render={({ OpenArchiveDialog }) => <OpenArchiveDialog open={extractArchiveOpen} onClose={() => setExtractArchiveOpen(false)} />}
      />
      <LazyPartView
        part={scanPart}
        wanted={scanOpen}
        render={({ ScanDialog }) => <ScanDialog open={scanOpen} onClose={() => setScanOpen(false)} onImported={lib.reload} />}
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
      <ConfirmDialog
        open={plan !== undefined}
        title={plan ? withName(t.uninstallTitle, plan.item.name) : ""}
        body={plan?.info.method === "store" ? t.uninstallStoreBody : t.uninstallRunBody}
        detail={plan?.info.display}
        confirmLabel={plan?.info.method === "store" ? t.delete : t.uninstall}
        busy={uninstallBusy}
        onConfirm={confirmUninstall}
        onCancel={() => setUninstall(null)}
      />
    </div>
  );
}
