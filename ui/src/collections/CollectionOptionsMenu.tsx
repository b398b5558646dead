// What a custom collection shows, switched on and off from a popup at the pointer.
import { useRef, type ReactNode } from "react";
import { AppWindow, Check, Gamepad2, LayoutGrid, Layers, Monitor } from "../ui/icons";
import { MotionScope, m } from "../ui/motion";
import { useLanguage } from "../i18n/LanguageContext";
import type { TextTable } from "../i18n/en";
import { optionValue, type CollectionOption, type CustomCollection } from "../prefs/collections";
import { optionsMenuPosition } from "../ui/menuPlacement";
import { useDismiss } from "../ui/useDismiss";

interface OptionToggleProps {
  icon: ReactNode;
  label: string;
  on: boolean;
  onClick: () => void;
  testId?: string;
}

export function OptionToggle({ icon, label, on, onClick, testId }: OptionToggleProps) {
  return (
    <button
      type="button"
      role="menuitemcheckbox"
      aria-checked={on}
      data-testid={testId}
      data-on={on}
      onClick={onClick}
      className="flex w-full items-center gap-2.5 rounded-[10px] px-3 py-1 text-left text-[13px] text-text hover:bg-primary/15"
    >
      <span className="text-text-secondary">{icon}</span>
      <span className="flex-1">{label}</span>
      <span className={"flex h-4 w-4 items-center justify-center rounded-[4px] border " + (on ? "border-primary bg-primary text-white" : "border-border")}>
        {on && <Check size={12} />}
      </span>
    </button>
  );
}

type Group = { heading: keyof TextTable; options: [CollectionOption, ReactNode][] };

const GROUPS: Group[] = [
  {
    heading: "banners",
    options: [
      ["showRecentAll", <Layers size={14} />],
      ["showRecentPlay", <Gamepad2 size={14} />],
      ["showRecentLaunch", <AppWindow size={14} />],
    ],
  },
  {
    heading: "gridSections",
    options: [
      ["showAllGrid", <LayoutGrid size={14} />],
      ["showGamesGrid", <Gamepad2 size={14} />],
      ["showAppsGrid", <AppWindow size={14} />],
    ],
  },
  { heading: "other", options: [["showSystemStatus", <Monitor size={14} />]] },
];

interface CollectionOptionsMenuProps {
  collection: CustomCollection;
  position: { x: number; y: number };
  onClose: () => void;
  onToggle: (option: CollectionOption) => void;
}

export function CollectionOptionsMenu({ collection, position, onClose, onToggle }: CollectionOptionsMenuProps) {
  const { t } = useLanguage();
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, onClose, { trapFocus: true });
  const { left, top } = optionsMenuPosition(position.x, position.y, window.innerWidth, window.innerHeight);
  return (
    <MotionScope>
      <m.div
        ref={ref}
        role="menu"
        data-testid="collection-options"
        initial={{ opacity: 0, scale: 0.95 }}
        animate={{ opacity: 1, scale: 1 }}
        transition={{ duration: 0.15 }}
        onContextMenu={(e) => {
          e.preventDefault();
          e.stopPropagation();
        }}
        className="fixed z-[9999] min-w-[240px] origin-top-left rounded-[14px] border border-border bg-card p-1.5 shadow-2xl"
        style={{ left, top }}
      >
        <div className="px-3 pb-1 pt-0.5">
          <div className="text-[11px] text-text-secondary">{t.configureCollection}</div>
          <div data-testid="collection-options-name" title={collection.name} className="truncate text-sm font-bold text-text">
            {collection.name}
          </div>
        </div>
        {GROUPS.map((g) => (
          <div key={g.heading} className="border-t border-border py-0.5">
            <div className="px-3 pb-0.5 pt-1 text-[10px] font-bold uppercase tracking-wide text-text-secondary">{t[g.heading]}</div>
            {g.options.map(([option, icon]) => (
              <OptionToggle key={option} testId={"option-" + option} icon={icon} label={t[option]} on={optionValue(collection, option)} onClick={() => onToggle(option)} />
            ))}
          </div>
        ))}
      </m.div>
    </MotionScope>
  );
}
