// One program the scan found: a click toggles it; two buttons choose game or application; a
// program the library already holds is marked so.
import type { ReactNode } from "react";
import { AppWindow, Check, Gamepad2 } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import type { ItemType } from "../library/item";
import { sourceBadge, type ScanRow } from "./scanLogic";
import { SCAN_TEXTS } from "./scanTexts";

interface ScanResultRowProps {
  row: ScanRow;
  onToggle: () => void;
  onTypeChange: (type: ItemType) => void;
}

export function ScanResultRow({ row, onToggle, onTypeChange }: ScanResultRowProps) {
  const { language } = useLanguage();
  const texts = SCAN_TEXTS[language];
  const badge = sourceBadge(row.program.source);
  const typeButton = (type: ItemType, label: string, icon: ReactNode) => (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={row.type === type}
      data-testid={"scan-type-" + type.toLowerCase()}
      onClick={(e) => {
        e.stopPropagation();
        onTypeChange(type);
      }}
      className={"rounded-[8px] p-1.5 " + (row.type === type ? "bg-primary/20 text-primary" : "text-text-secondary hover:bg-border/50")}
    >
      {icon}
    </button>
  );
  return (
    <div
      role="checkbox"
      aria-checked={row.selected}
      data-testid="scan-row"
      data-selected={row.selected}
      onClick={onToggle}
      className={"flex cursor-pointer items-center gap-3 rounded-[12px] border px-3 py-2.5 " + (row.selected ? "border-primary/40 bg-primary/10" : "border-border opacity-50")}
    >
      {row.selected ? (
        <span className="flex h-4 w-4 shrink-0 items-center justify-center rounded-[4px] bg-primary text-white">
          <Check size={12} />
        </span>
      ) : (
        <span className="h-4 w-4 shrink-0 rounded-[4px] border border-border" />
      )}
      <div className="min-w-0 flex-1">
        {/* Name and path wrap: a row is the only place the user sees which program it is. */}
        <div className="flex flex-wrap items-center gap-x-2 gap-y-0.5">
          <span data-testid="scan-row-name" className="min-w-0 text-sm font-semibold text-text [overflow-wrap:anywhere]">
            {row.program.name}
          </span>
          <span data-testid="scan-badge" className="shrink-0 rounded-[6px] px-1.5 py-0.5 text-[10px] font-bold" style={{ color: badge.color, background: badge.color + "20" }}>
            {badge.label}
          </span>
          {row.inLibrary && (
            <span data-testid="scan-in-library" className="flex shrink-0 items-center gap-1 rounded-full bg-black/60 px-2 py-0.5 text-[11px] text-white">
              <Check size={12} className="text-green-400" />
              {texts.inLibrary}
            </span>
          )}
        </div>
        <div data-testid="scan-row-path" className="text-[11px] text-text-secondary [overflow-wrap:anywhere]">
          {row.program.installPath}
        </div>
      </div>
      {typeButton("GAME", texts.game, <Gamepad2 size={14} />)}
      {typeButton("APP", texts.app, <AppWindow size={14} />)}
    </div>
  );
}
