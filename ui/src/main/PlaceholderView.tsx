import { useEffect, useState } from "react";
import { invoke } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { itemsOfCollection } from "../prefs/collections";
import { useCollections } from "../prefs/useCollections";
import type { LibraryData } from "./useLibrary";
import { AppearancePanel } from "./AppearancePanel";

interface Props {
  library: LibraryData | null;
  libraryError: string | null;
  activeMenu: "library" | "store";
  activeCollection: string;
  deepLinks: string[];
  searchOpen: boolean;
}

/** A plain view of what the library holds, until the library and Store views replace it. */
export function PlaceholderView({ library, libraryError, activeMenu, activeCollection, deepLinks, searchOpen }: Props) {
  const { t } = useLanguage();
  const [customDir, setCustomDir] = useState<string | null>(null);
  const [customDirError, setCustomDirError] = useState<string | null>(null);
  const [query, setQuery] = useState("");

  useEffect(() => {
    invoke("get_custom_dir")
      .then(setCustomDir)
      .catch((e) => setCustomDirError(String(e)));
  }, []);

  const { state } = useCollections();
  const items = library ? itemsOfCollection(library.items, activeCollection, state) : [];
  const shown = query.trim() === "" ? items : items.filter((i) => i.name.toLowerCase().includes(query.trim().toLowerCase()));

  return (
    <div data-testid="placeholder-view" className="flex h-full flex-col gap-6 overflow-y-auto p-8">
      {searchOpen && (
        <input
          data-testid="search"
          autoFocus
          value={query}
          placeholder={t.searchPlaceholder}
          onChange={(e) => setQuery(e.target.value)}
          className="rounded-[12px] border border-border bg-card px-4 py-2 text-sm text-text outline-none placeholder:text-text-muted focus:border-primary"
        />
      )}
      <section>
        <h1 className="mb-1 text-2xl font-bold text-text">{activeMenu === "store" ? t.store : t.myLibrary}</h1>
        {customDir !== null && (
          <p data-testid="custom-dir" className="break-all font-mono text-[11px] text-text-muted">
            {customDir}
          </p>
        )}
        {customDirError !== null && (
          <p data-testid="custom-dir-error" className="text-[11px] text-red-500">
            {customDirError}
          </p>
        )}
      </section>
      <section>
        {library === null && libraryError !== null ? (
          <p data-testid="library-error" className="text-xs text-red-500">
            {libraryError}
          </p>
        ) : library === null ? (
          <p className="text-sm text-text-muted">{t.loading}</p>
        ) : shown.length === 0 ? (
          <p className="text-sm text-text-muted">{query ? t.noItemsFound : t.noGamesInstalled}</p>
        ) : (
          <ul data-testid="library-list" className="flex flex-col gap-1">
            {shown.map((item) => (
              <li key={item.id} className="flex items-center gap-3 rounded-[10px] bg-card px-3 py-2 text-sm text-text">
                <span className="flex-1 truncate">{item.name}</span>
                <span className="text-[11px] text-text-muted">{item.type === "GAME" ? t.packTypeGame : t.packTypeApp}</span>
              </li>
            ))}
          </ul>
        )}
      </section>
      {deepLinks.length > 0 && (
        <section>
          <ul data-testid="deep-links" className="flex flex-col gap-1 font-mono text-[11px] text-text-secondary">
            {deepLinks.map((link, i) => (
              <li key={i} className="break-all">
                {link}
              </li>
            ))}
          </ul>
        </section>
      )}
      <AppearancePanel />
    </div>
  );
}
