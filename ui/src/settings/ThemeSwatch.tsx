import { m } from "../ui/motion";
import { Check } from "../ui/icons";

interface Props {
  id: string;
  label: string;
  selected: boolean;
  background: string;
  dot: string;
  onSelect: () => void;
}

export function ThemeSwatch({ id, label, selected, background, dot, onSelect }: Props) {
  return (
    <button type="button" data-testid={"theme-" + id} aria-pressed={selected} onClick={onSelect} className="flex flex-col items-center gap-1.5">
      <m.span
        whileHover={{ scale: 1.06, y: -3 }}
        whileTap={{ scale: 0.94 }}
        className="relative flex h-[72px] w-[72px] items-center justify-center rounded-[10px] border border-border"
        style={{ background, boxShadow: selected ? "0 0 0 2px var(--color-card), 0 0 0 3.6px var(--color-primary)" : undefined }}
      >
        <span className="h-6 w-6 rounded-full" style={{ background: dot }} />
        {selected && (
          <span className="absolute -right-1.5 -top-1.5 flex h-4 w-4 items-center justify-center rounded-full bg-primary text-white">
            <Check size={10} strokeWidth={3} />
          </span>
        )}
      </m.span>
      <span className={"text-[10px] " + (selected ? "font-semibold text-primary" : "text-text-secondary")}>{label}</span>
    </button>
  );
}
