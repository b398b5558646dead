// The library area of the main window: loading, the load error, or the sections of the
// active collection.
import { useLayoutEffect, useRef, type ReactNode, type RefObject } from "react";
import { useLanguage } from "../i18n/LanguageContext";
import { EXTRA_TEXTS } from "../i18n/extraTexts";
import type { CollectionState } from "../prefs/collections";
import { RecentRow } from "./recent/RecentBanner";
import { SystemStatusPanel } from "../status/SystemStatusPanel";
import { LibraryGrid } from "./grid/LibraryGrid";
import { ScrollRootContext } from "./grid/useCardWindow";
import type { Item } from "./item";
import { sectionsFor } from "./sections";

interface LibraryViewProps {
  items: Item[];
  loading: boolean;
  error: string | null;
  onRetry: () => void;
  onLibraryChanged: () => void;
  collectionId: string;
  collectionState: CollectionState;
  search: string;
  onEditItem: (item: Item) => void;
  onManageProfiles: (item: Item) => void;
  /** The view starts at the top whenever this changes (another collection, saved settings). */
  topKey?: string;
  /** Shown below the sections (the appearance pickers, until the settings dialog holds them). */
  footer?: ReactNode;
}

/** Drawn before the sections, so the scroll is back at the top before they measure which
 *  cards are in view. */
function StartAtTop({ root, topKey }: { root: RefObject<HTMLElement | null>; topKey: string }) {
  useLayoutEffect(() => {
    if (root.current) root.current.scrollTop = 0;
  }, [root, topKey]);
  return null;
}

export function LibraryView(props: LibraryViewProps) {
  const { t, language } = useLanguage();
  const extra = EXTRA_TEXTS[language];
  const scrollRoot = useRef<HTMLDivElement>(null);
  let body: ReactNode;
  if (props.loading) {
    body = (
      <div data-testid="library-loading" className="flex h-40 items-center justify-center text-sm text-text-secondary">
        {t.loadingAssets}
      </div>
    );
  } else if (props.error !== null) {
    body = (
      <p data-testid="library-error" className="text-sm text-red-500">
        {extra.libraryLoadError}
        <span data-testid="library-error-text">{props.error}</span>{" "}
        <button type="button" data-testid="library-retry" onClick={props.onRetry} className="underline">
          {extra.retry}
        </button>
      </p>
    );
  } else {
    body = sectionsFor(props.collectionId, props.collectionState).map((section, i) => {
      // Banners always take the whole library, whatever the collection.
      if (section.kind === "banner") return <RecentRow key={"banner_" + section.variant} items={props.items} variant={section.variant} onLaunched={props.onLibraryChanged} />;
      if (section.kind === "status") return <SystemStatusPanel key="status" />;
      return (
        <LibraryGrid
          key={section.grid + "_" + section.layout + "_" + i}
          items={props.items}
          collectionId={props.collectionId}
          collectionState={props.collectionState}
          kind={section.grid}
          layout={section.layout}
          title={section.title}
          search={props.search}
          onLibraryChanged={props.onLibraryChanged}
          onEditItem={props.onEditItem}
          onManageProfiles={props.onManageProfiles}
        />
      );
    });
  }
  return (
    <div ref={scrollRoot} data-testid="library-view" className="h-full overflow-y-auto px-8 pb-16 pt-8">
      <StartAtTop root={scrollRoot} topKey={props.topKey ?? props.collectionId} />
      <ScrollRootContext.Provider value={scrollRoot}>{body}</ScrollRootContext.Provider>
      {props.footer}
    </div>
  );
}
