// The Store page of the main window: the three groups of Store items as cards, narrowed by
// category and search; an install asks for a sign-in first and opens the installer window.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Filter, X } from "../ui/icons";
import { invoke } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { useLibrary } from "../library/useLibrary";
import { SignInDialog } from "../chrome/SignInDialog";
import { sessionStore, type UserProfile } from "../session/sessionStore";
import { useDismiss } from "../ui/useDismiss";
import { StoreCard } from "./StoreCard";
import {
  categoryChoices,
  EMPTY_ENTRIES,
  entriesOrEmpty,
  firstGroupWithItems,
  installedIds,
  shownItems,
  STORE_GROUPS,
  type StoreEntries,
  type StoreGroup,
  type StoreItem,
} from "./storeItems";

interface Props {
  searchQuery?: string;
  focusItemId?: string | null;
  /** Called with the link's item id once the view has acted on it. */
  onFocusHandled?: (id: string) => void;
}

function openInstaller(item: StoreItem): Promise<unknown> {
  return invoke("open_store_installer_window", { item }).catch((e) => console.error("Failed to open installer window:", e));
}

export function StoreView({ searchQuery = "", focusItemId = null, onFocusHandled }: Props) {
  const { t } = useLanguage();
  const lib = useLibrary();
  const [entries, setEntries] = useState<StoreEntries>(EMPTY_ENTRIES);
  const [loading, setLoading] = useState(true);
  const [group, setGroup] = useState<StoreGroup>("quorvane");
  const [category, setCategory] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [signInOpen, setSignInOpen] = useState(false);
  const pending = useRef<StoreItem | null>(null);
  const lastFocus = useRef<string | null>(null);
  // The last install link this visit acted on, shown for tests of the real window.
  const [handledFocus, setHandledFocus] = useState("");
  const menuRef = useRef<HTMLDivElement>(null);
  // Set once a tab or a link has chosen the group; the arriving list then leaves it alone.
  const groupChosen = useRef(false);

  useEffect(() => {
    let alive = true;
    void (async () => {
      try {
        await invoke("refresh_store");
      } catch (e) {
        console.error("Failed to refresh store catalog:", e);
      }
      try {
        const answer = entriesOrEmpty(await invoke("store_entries"));
        if (alive) {
          setEntries(answer);
          if (!groupChosen.current) setGroup(firstGroupWithItems(answer));
        }
      } catch (e) {
        console.error("Failed to load store catalog:", e);
      }
      if (alive) setLoading(false);
    })();
    return () => {
      alive = false;
    };
  }, []);

  const closeMenu = useCallback(() => setMenuOpen(false), []);
  useDismiss(menuRef, closeMenu, { open: menuOpen });

  const switchGroup = (g: StoreGroup) => {
    groupChosen.current = true;
    setGroup(g);
    setCategory(null);
    setMenuOpen(false);
  };

  const requestInstall = useCallback(async (item: StoreItem) => {
    let authenticated = false;
    try {
      authenticated = (await invoke("auth_session"))?.authenticated === true;
    } catch {
      return;
    }
    if (!authenticated) {
      pending.current = item;
      setSignInOpen(true);
      return;
    }
    await openInstaller(item);
  }, []);

  const onSignedIn = (user: UserProfile) => {
    setSignInOpen(false);
    sessionStore.signedIn(user);
    const item = pending.current;
    pending.current = null;
    if (item) void openInstaller(item);
  };

  useEffect(() => {
    if (focusItemId === null || loading || entries.items.length === 0 || focusItemId === lastFocus.current) return;
    lastFocus.current = focusItemId;
    setHandledFocus(focusItemId);
    const item = entries.items.find((i) => i.id === focusItemId);
    if (item) {
      if ((STORE_GROUPS as readonly string[]).includes(item.group)) switchGroup(item.group as StoreGroup);
      void requestInstall(item);
    }
    onFocusHandled?.(focusItemId);
  }, [focusItemId, loading, entries, requestInstall, onFocusHandled]);

  const choices = useMemo(() => categoryChoices(entries, group), [entries, group]);
  const shown = useMemo(() => shownItems(entries, group, category, searchQuery), [entries, group, category, searchQuery]);
  const installed = useMemo(() => installedIds(lib.items), [lib.items]);
  const narrowed = searchQuery.trim() !== "" || category !== null;
  const tabLabel: Record<StoreGroup, string> = { quorvane: t.ourProducts, games: t.games, apps: t.apps };

  return (
    <div data-testid="store-view" data-focus-item={focusItemId ?? ""} data-focus-handled={handledFocus} data-group={group} className="h-full overflow-y-auto px-8 pb-16 pt-8">
      <h1 className="mb-6 text-2xl font-bold text-text">{t.discoverAppsGames}</h1>
      <div className="mb-6 flex items-center justify-between gap-4">
        <div className="flex gap-2" role="tablist">
          {STORE_GROUPS.map((g) => (
            <button
              key={g}
              type="button"
              role="tab"
              aria-selected={g === group}
              data-testid={"store-tab-" + g}
              onClick={() => switchGroup(g)}
              className={
                "rounded-[10px] px-4 py-1.5 text-sm transition-colors " +
                (g === group ? "bg-primary text-white" : "border border-border bg-card text-text-secondary hover:text-text")
              }
            >
              {tabLabel[g]}
            </button>
          ))}
        </div>
        {choices.length > 0 && (
          <div ref={menuRef} className="relative">
            <button
              type="button"
              data-testid="store-filter"
              onClick={() => setMenuOpen(!menuOpen)}
              className={
                "flex items-center gap-2 rounded-[10px] border border-border px-3 py-1.5 text-sm " +
                (category !== null ? "bg-primary-light text-primary" : "bg-card text-text-secondary")
              }
            >
              <Filter size={14} />
              <span>{category ?? t.filterByCategory}</span>
              {category !== null && (
                <span
                  role="button"
                  aria-label="Clear"
                  data-testid="store-filter-clear"
                  onClick={(e) => {
                    e.stopPropagation();
                    setCategory(null);
                  }}
                  className="rounded p-0.5 hover:bg-primary/10"
                >
                  <X size={12} />
                </span>
              )}
            </button>
            {menuOpen && (
              <div data-testid="store-filter-menu" className="absolute right-0 top-full z-30 mt-2 min-w-[160px] rounded-[10px] border border-border bg-card p-1 shadow-xl">
                {choices.map((c) => (
                  <button
                    key={c}
                    type="button"
                    onClick={() => {
                      setCategory(c);
                      setMenuOpen(false);
                    }}
                    className={"block w-full rounded-[8px] px-3 py-1.5 text-left text-sm " + (c === category ? "bg-primary-light text-primary" : "text-text hover:bg-border/50")}
                  >
                    {c}
                  </button>
                ))}
              </div>
            )}
          </div>
        )}
      </div>
      {loading ? (
        <div data-testid="store-loading" className="py-16 text-center text-sm text-text-secondary">
          {t.loadingAssets}
        </div>
      ) : shown.length === 0 ? (
        <div data-testid="store-empty" className="py-16 text-center">
          <div className="font-bold text-text">{narrowed ? t.noItemsFound : t.storeEmpty}</div>
          <div className="mt-1 text-sm text-text-secondary">{narrowed ? t.tryDifferentSearch : t.storeEmptyDesc}</div>
        </div>
      ) : (
        <div data-testid="store-grid" className="flex flex-wrap gap-x-4 gap-y-16">
          {shown.map((item) => (
            <StoreCard key={item.id} item={item} installed={installed.has(item.id)} onDownload={() => void requestInstall(item)} />
          ))}
        </div>
      )}
      <SignInDialog
        open={signInOpen}
        onClose={() => {
          setSignInOpen(false);
          pending.current = null;
        }}
        onSuccess={onSignedIn}
      />
    </div>
  );
}
