// Where new things enter the library: a program added by hand, a local package handed to
// the installer window, the archive dialogs, the scan and the pack-project dialog.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { ArrowRight, Check, FolderOpen, Lock, LockOpen, Package, Search } from "../ui/icons";
import { invoke, openDialog } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { executableName, IMPORT_DIALOGS, IMPORT_PRESETS, manualItem, randomPreset, singlePath, type Gradient, type ItemKind } from "./importRules";
import { PackProjectDialog } from "./PackProjectDialog";
import { FIELD, FieldLabel, Swatches, TypePicker } from "./stages";
import { useOpenings } from "../ui/useOpenings";

interface Props {
  open: boolean;
  onClose: () => void;
  onImported: () => void;
  onOpenScan: () => void;
  onOpenPackArchive: () => void;
  onOpenExtractArchive: () => void;
}

const ADDED_CLOSE_MS = 900;

export function ImportDialog({ open, onClose, onImported, onOpenScan, onOpenPackArchive, onOpenExtractArchive }: Props) {
  const { t } = useLanguage();
  const [stage, setStage] = useState<"choose" | "configure">("choose");
  const [path, setPath] = useState("");
  const [name, setName] = useState("");
  const [type, setType] = useState<ItemKind>("GAME");
  const [gradient, setGradient] = useState<Gradient>(IMPORT_PRESETS[0]);
  const [adding, setAdding] = useState(false);
  const [added, setAdded] = useState(false);
  const [packOpen, setPackOpen] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useOpenings(open, () => {
    clearTimeout(closeTimer.current);
    setStage("choose");
    setPath("");
    setName("");
    setType("GAME");
    setGradient(randomPreset());
    setAdding(false);
    setAdded(false);
  });
  useEffect(() => () => clearTimeout(closeTimer.current), []);

  const chooseExecutable = async () => {
    try {
      const chosen = singlePath(await openDialog(IMPORT_DIALOGS.executable(t.selectExeFile)));
      if (chosen === null) return;
      setPath(chosen);
      setName(executableName(chosen));
      setStage("configure");
    } catch (e) {
      console.error("Dialog failed:", e);
    }
  };

  const openPackage = async () => {
    let chosen: string | null;
    try {
      chosen = singlePath(await openDialog(IMPORT_DIALOGS.package()));
    } catch (e) {
      console.error("Dialog failed:", e);
      return;
    }
    if (chosen === null) return;
    onClose();
    try {
      await invoke("open_installer_window", { vdpkgPath: chosen, cover: "" });
    } catch (e) {
      console.error("Failed to open installer window:", e);
    }
  };

  const add = async () => {
    if (path === "" || name.trim() === "" || adding || added) return;
    setAdding(true);
    try {
      await invoke("upsert_item", { item: manualItem(path, name, type, gradient, Date.now()) });
      setAdded(true);
      onImported();
      closeTimer.current = setTimeout(() => latestClose.current(), ADDED_CLOSE_MS);
    } catch (e) {
      console.error("Add item failed:", e);
    } finally {
      setAdding(false);
    }
  };

  const then = (next: () => void) => () => {
    onClose();
    next();
  };

  const choices: { id: string; icon: ReactNode; title: string; desc: string; run: () => void }[] = [
    { id: "add-program", icon: <FolderOpen size={20} />, title: t.addProgramGame, desc: t.addProgramGameDesc, run: () => void chooseExecutable() },
    { id: "open-package", icon: <Package size={20} />, title: "Open .vdpkg Package", desc: "Install a game or app from an .vdpkg package file", run: () => void openPackage() },
    { id: "open-archive", icon: <LockOpen size={20} />, title: t.archiveOpenTitle, desc: t.archiveOpenDesc, run: then(onOpenExtractArchive) },
    { id: "scan", icon: <Search size={20} />, title: t.scanForApps, desc: t.scanForAppsDesc, run: then(onOpenScan) },
    { id: "pack-project", icon: <Package size={20} />, title: t.packProject, desc: t.packProjectDesc, run: then(() => setPackOpen(true)) },
    { id: "create-archive", icon: <Lock size={20} />, title: t.archiveCreateTitle, desc: t.archiveCreateDesc, run: then(onOpenPackArchive) },
  ];

  const addLabel = adding ? (
    t.addingItem
  ) : added ? (
    <>
      <Check size={15} />
      {t.itemAdded}
    </>
  ) : (
    t.addProgramGame
  );

  return (
    <>
      <Dialog open={open} onClose={onClose} width={440} label={t.importTitle}>
        <div data-testid="import-dialog" data-stage={stage}>
          <DialogHeader icon={<FolderOpen size={20} />} title={t.importTitle} subtitle={t.importDesc} onClose={onClose} closeLabel={t.packClose} />
          {stage === "choose" ? (
            <div className="flex flex-col gap-3 p-5">
              {choices.map((c) => (
                <button
                  key={c.id}
                  type="button"
                  data-testid={"import-" + c.id}
                  onClick={c.run}
                  className="flex w-full items-center gap-3 rounded-[12px] border border-border p-4 text-left transition-colors hover:border-primary/30 hover:bg-primary/5"
                >
                  <span className="shrink-0 text-primary">{c.icon}</span>
                  <span className="min-w-0 flex-1">
                    <span className="block text-[14px] font-semibold text-text">{c.title}</span>
                    <span title={c.desc} className="block truncate text-[12px] text-text-muted">
                      {c.desc}
                    </span>
                  </span>
                  <ArrowRight size={14} className="shrink-0 text-text-muted" />
                </button>
              ))}
            </div>
          ) : (
            <div className="flex flex-col gap-4 p-5">
              <div>
                <FieldLabel>{t.selectExeFile}</FieldLabel>
                <div className="flex gap-2">
                  <div data-testid="import-path" title={path} className={FIELD + " truncate font-mono text-xs"}>
                    {path}
                  </div>
                  <button
                    type="button"
                    data-testid="import-browse"
                    onClick={() => void chooseExecutable()}
                    className="shrink-0 rounded-[10px] border border-border px-3 text-sm text-text hover:border-primary/40"
                  >
                    {t.packBrowse}
                  </button>
                </div>
              </div>
              <div>
                <FieldLabel>{t.name}</FieldLabel>
                <input
                  data-testid="import-name"
                  className={FIELD}
                  value={name}
                  onChange={(e) => setName(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") void add();
                  }}
                />
              </div>
              <div>
                <FieldLabel>{t.selectType}</FieldLabel>
                <TypePicker value={type} onChange={setType} gameLabel={t.thisIsGame} appLabel={t.thisIsApp} iconSize={15} testId="import-type-" />
              </div>
              <div>
                <FieldLabel>{t.chooseGradient}</FieldLabel>
                <Swatches testId="import-swatch" presets={IMPORT_PRESETS} value={gradient} size={28} onPick={setGradient} />
                <div className="mt-2 text-[11px] text-text-muted">{t.gradientHint}</div>
              </div>
              <div className="flex gap-2">
                <button
                  type="button"
                  data-testid="import-back"
                  onClick={() => setStage("choose")}
                  className="rounded-[10px] border border-border px-4 py-2 text-sm text-text hover:bg-border/40"
                >
                  {t.packBack}
                </button>
                <button
                  type="button"
                  data-testid="import-add"
                  disabled={name.trim() === "" || adding || added}
                  onClick={() => void add()}
                  className="flex flex-1 items-center justify-center gap-2 rounded-[10px] bg-primary px-4 py-2 text-sm font-semibold text-white disabled:cursor-not-allowed disabled:opacity-50"
                >
                  {addLabel}
                </button>
              </div>
            </div>
          )}
        </div>
      </Dialog>
      <PackProjectDialog open={packOpen} onClose={() => setPackOpen(false)} />
    </>
  );
}
