import { m } from "../ui/motion";
import { Check } from "../ui/icons";

interface Props {
  variant: "standard" | "adaptive";
  label: string;
  selected: boolean;
  onSelect: () => void;
}

/** A miniature of the installer window in one of its two looks. */
function Miniature({ variant }: { variant: Props["variant"] }) {
  if (variant === "standard") {
    return (
      <div className="relative h-[100px] overflow-hidden rounded-[8px]" style={{ background: "#1a1a1a" }}>
        <div className="h-3" style={{ background: "#2a2a2a" }} />
        <div className="absolute right-0 top-3 bottom-0 w-1/3 opacity-25" style={{ background: "linear-gradient(180deg, #ff4655, #000)" }} />
        <div className="ml-3 mt-3 h-2 w-16 rounded" style={{ background: "#333" }} />
        <div className="ml-3 mt-2 h-2 w-24 rounded" style={{ background: "#333" }} />
        <div className="absolute bottom-3 left-3 h-4 w-12 rounded" style={{ background: "#333" }} />
      </div>
    );
  }
  return (
    <div className="relative h-[100px] overflow-hidden rounded-[8px]" style={{ background: "linear-gradient(180deg, transparent, rgba(255,70,85,0.13)), #121212" }}>
      <div className="h-6 w-full opacity-25" style={{ background: "linear-gradient(90deg, #ff4655, #000)" }} />
      <div className="ml-3 mt-2 h-2 w-16 rounded bg-white" />
      <div className="ml-3 mt-2 h-2 w-24 rounded bg-white/80" />
      <div className="absolute bottom-3 left-3 h-4 w-12 rounded" style={{ background: "#ff4655", boxShadow: "0 0 10px rgba(255,70,85,0.6)" }} />
    </div>
  );
}

export function InstallerThemeCard({ variant, label, selected, onSelect }: Props) {
  return (
    <m.button
      type="button"
      data-testid={"installer-theme-" + variant}
      aria-pressed={selected}
      whileHover={{ scale: 1.025 }}
      onClick={onSelect}
      className={"flex max-h-[160px] w-full max-w-[260px] flex-col gap-2 rounded-[14px] p-2 text-left " + (selected ? "bg-primary/10" : "border border-border")}
      style={selected ? { border: "1.6px solid var(--color-primary)" } : undefined}
    >
      <Miniature variant={variant} />
      <span className={"flex items-center gap-1.5 px-1 text-xs font-semibold " + (selected ? "text-primary" : "text-text")}>
        {label}
        {selected && <Check size={12} />}
      </span>
    </m.button>
  );
}
