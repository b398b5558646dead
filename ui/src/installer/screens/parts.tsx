// The pieces the installer's screens share, drawn in the installer theme's colours.
import type { ReactNode } from "react";
import { CheckSquare, Loader2, Square } from "../../ui/icons";
import { appWindow } from "../../native";
import { useLanguage } from "../../i18n/LanguageContext";
import type { InstallerTheme } from "../installerTheme";

export function closeWindow() {
  appWindow.close().catch((e) => console.error("Close failed:", e));
}

export const accentButton = "flex flex-1 items-center justify-center gap-2 whitespace-nowrap rounded-[10px] px-3 py-2 text-sm text-white disabled:opacity-50";

export const accentStyle = (theme: InstallerTheme) => ({ background: theme.accent, color: theme.onAccent });

export function ScreenHeader({ m, theme }: { m: { type: string; version: string; name: string }; theme: InstallerTheme }) {
  const { t } = useLanguage();
  return (
    <div className="mb-4">
      <div className={"text-[10px] font-bold uppercase tracking-widest " + theme.muted}>{(m.type === "GAME" ? t.installGame : t.installApp) + " v" + m.version}</div>
      <div data-testid="installer-name" title={m.name} className={"line-clamp-2 break-words text-xl font-black " + theme.text}>
        {m.name}
      </div>
      <div className={"text-sm " + theme.secondary}>{t.chooseYourPreferences}</div>
    </div>
  );
}

export function ProgressBar({ pct, theme }: { pct: number; theme: InstallerTheme }) {
  return (
    <div className={"w-full overflow-hidden rounded-full h-2 " + theme.track}>
      <div data-testid="progress-fill" className="h-full rounded-full transition-[width] duration-300" style={{ width: pct + "%", background: theme.accent }} />
    </div>
  );
}

/** The spinner, the step or stage text and the percentage above a progress bar. */
export function ProgressRow({ label, pct, theme }: { label: string; pct: number; theme: InstallerTheme }) {
  return (
    <div className="mt-6 flex items-center gap-2">
      <Loader2 size={16} className="animate-spin" style={{ color: theme.accentText }} />
      <span data-testid="progress-label" className={"flex-1 text-sm " + theme.text}>
        {label}
      </span>
      <span data-testid="progress-percent" className="text-sm font-bold tabular-nums" style={{ color: theme.accentText }}>
        {pct + "%"}
      </span>
    </div>
  );
}

export function Tick({ label, on, set, testId, theme }: { label: string; on: boolean; set: (v: boolean) => void; testId: string; theme: InstallerTheme }) {
  return (
    <button type="button" data-testid={testId} aria-pressed={on} onClick={() => set(!on)} className={"flex items-center gap-2 py-1 text-left text-sm " + theme.secondary}>
      {on ? <CheckSquare size={16} style={{ color: theme.accentText }} /> : <Square size={16} className={theme.untickedBox} />}
      <span>{label}</span>
    </button>
  );
}

/** A screen's buttons: one that closes the window, and the screen's own action in the accent colour. */
export function ButtonRow({ closeLabel, theme, children }: { closeLabel: string; theme: InstallerTheme; children: ReactNode }) {
  return (
    <div className="mt-4 flex gap-3">
      <button type="button" onClick={closeWindow} className={"flex-1 rounded-[10px] px-3 py-2 text-sm " + theme.secondaryButton}>
        {closeLabel}
      </button>
      {children}
    </div>
  );
}
