import { useLanguage } from "../i18n/LanguageContext";

/** Holds the Store's place (and the item an install link asked for) until the Store view exists. */
export function StoreStandIn({ search, focusItem }: { search: string; focusItem: string | null }) {
  const { t } = useLanguage();
  return (
    <div data-testid="store-view" data-focus-item={focusItem ?? ""} data-search={search} className="h-full overflow-y-auto px-8 pb-16 pt-8">
      <h1 className="text-2xl font-bold text-text">{t.store}</h1>
      <p className="text-sm text-text-secondary">{t.ourProducts}</p>
    </div>
  );
}
