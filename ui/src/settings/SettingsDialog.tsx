import { useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { m } from "../ui/motion";
import { BookOpen, ChevronRight, Database, Download, Folder, Globe, Monitor, Package, RefreshCw, RotateCcw, Search, X } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import type { CustomCollection } from "../prefs/collections";
import { saveDimmedGradients, loadDimmedGradients } from "../prefs/dimmedGradients";
import { invoke } from "../native";
import { CustomPaletteEditor } from "../theme/CustomPaletteEditor";
import { commitPaletteColor, darkColors, loadCustomColors, selectTheme, type ThemeId } from "../theme/themes";
import { DIMMED_GRADIENTS_EVENT } from "../theme/useDimmedGradients";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { useOpenings } from "../ui/useOpenings";
import { AppDataDialog } from "./AppDataDialog";
import { CollectionPicker } from "./CollectionPicker";
import { CustomizationsDialog } from "./CustomizationsDialog";
import { InstallerThemeCard } from "./InstallerThemeCard";
import { LanguagePicker } from "./LanguagePicker";
import { collectionChoices, collectionLabel, initialChoices, savePayload, themeTiles, type DialogChoices, type DialogSettings } from "./settingsModel";
import { ThemeSwatch } from "./ThemeSwatch";
import { UserGuideDialog } from "./UserGuideDialog";

interface Props {
  open: boolean;
  settings: DialogSettings;
  collections: CustomCollection[];
  /** The library changed (saved settings, deleted items, an imported pack). */
  onSaved: () => void;
  onOpenScan: () => void;
  onClose: () => void;
}

const freshChoices = (s: DialogSettings) => initialChoices(s, loadCustomColors(), darkColors(), loadDimmedGradients());

function Section({ index, icon, title, aside, children }: { index: number; icon: ReactNode; title: string; aside?: ReactNode; children: ReactNode }) {
  return (
    <m.section initial={{ opacity: 0, y: 12 }} animate={{ opacity: 1, y: 0 }} transition={{ duration: 0.32, delay: 0.04 + index * 0.05 }} className="flex flex-col gap-3">
      <div className="flex items-center gap-2 text-sm font-semibold text-text">
        <span className="text-primary">{icon}</span>
        <span className="flex-1">{title}</span>
        {aside}
      </div>
      {children}
    </m.section>
  );
}

function HeaderButton({ label, hover, onClick, testId, children }: { label: string; hover: string; onClick: () => void; testId: string; children: ReactNode }) {
  return (
    <button type="button" title={label} aria-label={label} data-testid={testId} onClick={onClick} className={"rounded-[8px] p-2 text-text-secondary hover:bg-border/50 " + hover}>
      {children}
    </button>
  );
}

function Toggle({ on, label, onToggle, testId }: { on: boolean; label: string; onToggle: () => void; testId: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      data-testid={testId}
      onClick={onToggle}
      className={"relative h-6 w-11 shrink-0 rounded-full transition-colors " + (on ? "bg-primary" : "bg-border")}
    >
      <span className={"absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-all " + (on ? "left-[22px]" : "left-0.5")} />
    </button>
  );
}

export function SettingsDialog({ open, settings, collections, onSaved, onOpenScan, onClose }: Props) {
  const { t, language, setLanguage } = useLanguage();
  const [c, setChoices] = useState<DialogChoices>(() => freshChoices(settings));
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const [dataOpen, setDataOpen] = useState(false);
  const [packsOpen, setPacksOpen] = useState(false);
  const [guideOpen, setGuideOpen] = useState(false);
  const set = (patch: Partial<DialogChoices>) => setChoices((prev) => ({ ...prev, ...patch }));

  // Unsaved choices are dropped whenever the dialog opens or the library's settings change under
  // it, in the render that shows it, so a reopened dialog is never drawn with the last choices.
  const reset = () => {
    setChoices(freshChoices(settings));
    setSaving(false);
    savingNow.current = false;
  };
  useOpenings(open, reset);
  const settingsKey = JSON.stringify(settings);
  const [shownKey, setShownKey] = useState(settingsKey);
  if (settingsKey !== shownKey) {
    setShownKey(settingsKey);
    if (open) reset();
  }

  const pickTheme = (id: ThemeId) => {
    set(id === "custom" ? { theme: id, paletteExpanded: true } : { theme: id });
    selectTheme(id, c.palette);
  };

  const resetTheme = () => {
    set({ theme: "default", paletteExpanded: false });
    selectTheme("default");
  };

  const toggleDimmed = () => {
    const next = !c.dimmed;
    set({ dimmed: next });
    saveDimmedGradients(next);
    window.dispatchEvent(new CustomEvent(DIMMED_GRADIENTS_EVENT, { detail: next }));
  };

  const toggleAutoInstall = () => set({ autoInstallUpdates: !c.autoInstallUpdates });

  const save = () => {
    if (savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    invoke("save_settings", { settings: savePayload(language, settings, c) })
      .then(
        () => {
          onSaved();
          onClose();
        },
        (e) => console.error("Save settings failed:", e),
      )
      .finally(() => {
        savingNow.current = false;
        setSaving(false);
      });
  };

  const onSwitchKey = (e: KeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      toggleAutoInstall();
    }
  };

  return (
    <>
      <Dialog open={open} onClose={onClose} width={580} radius={14} label={t.settingsTitle} fadeBackdrop>
        <div data-testid="settings-dialog" className="flex max-h-[90vh] flex-col">
          <DialogHeader
            icon={<Monitor size={20} />}
            title={t.settingsTitle}
            subtitle={t.settingsDesc}
            iconTone="bg-main-area text-primary"
            frame="h-[70px] shrink-0 border-b border-border px-5"
            actions={
              <>
                <HeaderButton
                  testId="settings-scan"
                  label={t.scanForApps}
                  hover="hover:text-green-500"
                  onClick={() => {
                    onClose();
                    onOpenScan();
                  }}
                >
                  <Search size={16} />
                </HeaderButton>
                <HeaderButton testId="settings-app-data" label={t.dataTitle} hover="hover:text-orange-500" onClick={() => setDataOpen(true)}>
                  <Database size={16} />
                </HeaderButton>
                <HeaderButton testId="settings-packs" label={t.exportCustomizations} hover="hover:text-purple-500" onClick={() => setPacksOpen(true)}>
                  <Package size={16} />
                </HeaderButton>
                <HeaderButton testId="settings-guide" label={t.guideTitle} hover="hover:text-primary" onClick={() => setGuideOpen(true)}>
                  <BookOpen size={16} />
                </HeaderButton>
                <HeaderButton testId="settings-close" label={t.cancel} hover="" onClick={onClose}>
                  <X size={16} />
                </HeaderButton>
              </>
            }
          />

          <div className="flex min-h-0 flex-1 flex-col gap-6 overflow-y-auto p-5">
            <Section index={0} icon={<Globe size={16} />} title={t.interfaceLanguage}>
              <LanguagePicker value={language} onChange={setLanguage} />
            </Section>

            <Section index={1} icon={<Folder size={16} />} title={t.defaultCollection}>
              <CollectionPicker
                choices={collectionChoices(t, collections)}
                label={collectionLabel(t, collections, c.defaultCollection)}
                value={c.defaultCollection}
                onChange={(id) => set({ defaultCollection: id })}
              />
            </Section>

            <Section
              index={2}
              icon={<Monitor size={16} />}
              title={t.appearanceTheme}
              aside={
                <button
                  type="button"
                  data-testid="theme-reset"
                  onClick={resetTheme}
                  className="flex items-center gap-1 rounded-[8px] px-2 py-1 text-xs text-text-secondary hover:bg-border/50"
                >
                  <RotateCcw size={12} />
                  {t.reset}
                </button>
              }
            >
              <div className="flex flex-wrap justify-between gap-2">
                {themeTiles(c.palette).map((tile) => (
                  <ThemeSwatch
                    key={tile.id}
                    id={tile.id}
                    label={t[tile.id]}
                    selected={c.theme === tile.id}
                    background={tile.background}
                    dot={tile.dot}
                    onSelect={() => pickTheme(tile.id)}
                  />
                ))}
              </div>
              <div className="flex items-center justify-between gap-3 text-sm">
                <span>
                  {t.dimmedGradients} <span className="text-xs text-text-secondary">({t.dimmedGradientsDesc})</span>
                </span>
                <Toggle testId="dimmed-switch" on={c.dimmed} label={t.dimmedGradients} onToggle={toggleDimmed} />
              </div>
            </Section>

            <Section index={3} icon={<Download size={16} />} title={t.installerTheme}>
              <div className="flex gap-3">
                <InstallerThemeCard variant="standard" label={t.standard} selected={c.installerTheme === "standard"} onSelect={() => set({ installerTheme: "standard" })} />
                <InstallerThemeCard variant="adaptive" label={t.adaptiveColor} selected={c.installerTheme === "adaptive"} onSelect={() => set({ installerTheme: "adaptive" })} />
              </div>
            </Section>

            <m.div initial={{ opacity: 0, y: 12 }} animate={{ opacity: 1, y: 0 }} transition={{ duration: 0.32, delay: 0.04 + 4 * 0.05 }}>
              <div
                role="switch"
                tabIndex={0}
                aria-checked={c.autoInstallUpdates}
                aria-label={t.autoInstallUpdates}
                data-testid="auto-install-switch"
                onClick={toggleAutoInstall}
                onKeyDown={onSwitchKey}
                className="flex h-[60px] cursor-pointer items-center gap-3 rounded-[12px] border border-border bg-background px-4"
              >
                <RefreshCw size={16} className="text-primary" />
                <div className="min-w-0 flex-1">
                  <div className="text-sm font-semibold">{t.autoInstallUpdates}</div>
                  <div className="truncate text-[11px] text-text-secondary">{t.autoInstallUpdatesDesc}</div>
                </div>
                <span className={"relative h-6 w-11 shrink-0 rounded-full transition-colors " + (c.autoInstallUpdates ? "bg-primary" : "bg-border")}>
                  <span className={"absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-all " + (c.autoInstallUpdates ? "left-[22px]" : "left-0.5")} />
                </span>
              </div>
            </m.div>

            <m.div initial={{ opacity: 0, y: 12 }} animate={{ opacity: 1, y: 0 }} transition={{ duration: 0.32, delay: 0.04 + 5 * 0.05 }}>
              {c.theme === "custom" || c.paletteExpanded ? (
                <m.div initial={{ opacity: 0, height: 0 }} animate={{ opacity: 1, height: "auto" }} transition={{ duration: 0.22 }} className="overflow-hidden">
                  <CustomPaletteEditor palette={c.palette} onCommit={(member, value) => set({ palette: commitPaletteColor(c.palette, member, value, c.theme as ThemeId) })} />
                </m.div>
              ) : (
                <button
                  type="button"
                  data-testid="palette-expand"
                  onClick={() => set({ paletteExpanded: true })}
                  className="flex h-[60px] w-full items-center gap-3 rounded-[12px] border border-border bg-background px-4 text-left"
                >
                  <span className="h-8 w-8 shrink-0 rounded-full" style={{ background: "linear-gradient(135deg, #ec4899, #8b5cf6)" }} />
                  <span className="min-w-0 flex-1">
                    <span className="block text-sm font-semibold">{t.customPalette}</span>
                    <span className="block truncate text-[11px] text-text-secondary">{t.customPaletteDesc}</span>
                  </span>
                  <ChevronRight size={16} className="text-text-secondary" />
                </button>
              )}
            </m.div>
          </div>

          <div className="flex shrink-0 justify-end gap-2 border-t border-border px-5 py-3">
            <button type="button" data-testid="settings-cancel" onClick={onClose} className="rounded-[10px] px-4 py-2 text-sm text-text-secondary hover:bg-border/50">
              {t.cancel}
            </button>
            <button
              type="button"
              data-testid="settings-save"
              disabled={saving}
              onClick={save}
              className="rounded-[10px] bg-primary px-5 py-2 text-sm font-semibold text-white disabled:opacity-60"
            >
              {saving ? "..." : t.save}
            </button>
          </div>
        </div>
      </Dialog>
      <AppDataDialog open={dataOpen} onClose={() => setDataOpen(false)} onChanged={onSaved} />
      <CustomizationsDialog open={packsOpen} onClose={() => setPacksOpen(false)} onComplete={onSaved} />
      <UserGuideDialog open={guideOpen} onClose={() => setGuideOpen(false)} />
    </>
  );
}
