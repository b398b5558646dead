import { useLanguage } from "../i18n/LanguageContext";

interface SearchBarProps {
  value: string;
  onChange: (value: string) => void;
  onClose: () => void;
}

export function SearchBar({ value, onChange, onClose }: SearchBarProps) {
  const { t } = useLanguage();
  return (
    <div data-testid="search-bar" className="flex shrink-0 items-center gap-2 border-b border-border bg-sidebar px-4 py-2">
      <input
        data-testid="search"
        autoFocus
        value={value}
        placeholder={t.searchPlaceholder}
        onChange={(e) => onChange(e.target.value)}
        className="min-w-0 flex-1 rounded-[10px] border border-border bg-card px-3 py-1.5 text-sm text-text outline-none placeholder:text-text-muted focus:border-primary"
      />
      <button type="button" data-testid="search-close" aria-label={t.cancel} onClick={onClose} className="rounded-[8px] px-2 py-1 text-sm text-text-secondary hover:bg-border/50">
        ✕
      </button>
    </div>
  );
}
