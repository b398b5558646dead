// Packs a folder into a .vdpkg package through the native builder. A packing once started
// runs to its end in the native side even when the dialog is closed.
import { useState } from "react";
import { Package, Plus, Trash2 } from "../ui/icons";
import { invoke, openDialog, saveDialog } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { addDependency, canPack, IMPORT_DIALOGS, IMPORT_PRESETS, nameFromFolder, packOptions, randomPreset, singlePath, type Gradient, type ItemKind } from "./importRules";
import { FIELD, FieldLabel, FolderButton, PasswordField, runStage, StagedDialog, Swatches, TypePicker } from "./stages";
import { useOpenings } from "../ui/useOpenings";

type Stage = "form" | "packing" | "done" | "error";

interface Props {
  open: boolean;
  onClose: () => void;
}

const MONO = FIELD + " font-mono";

export function PackProjectDialog({ open, onClose }: Props) {
  const { t } = useLanguage();
  const [stage, setStage] = useState<Stage>("form");
  const [sourceDir, setSourceDir] = useState("");
  const [outputPath, setOutputPath] = useState("");
  const [name, setName] = useState("");
  const [version, setVersion] = useState("1.0.0");
  const [type, setType] = useState<ItemKind>("GAME");
  const [executable, setExecutable] = useState("");
  const [gradient, setGradient] = useState<Gradient>(IMPORT_PRESETS[0]);
  const [advanced, setAdvanced] = useState(false);
  const [preInstall, setPreInstall] = useState("");
  const [postInstall, setPostInstall] = useState("");
  const [password, setPassword] = useState("");
  const [deps, setDeps] = useState<string[]>([]);
  const [error, setError] = useState("");
  // Kept from one opening to the next.
  const [depText, setDepText] = useState("");
  const [desktop, setDesktop] = useState(true);
  const [startMenu, setStartMenu] = useState(true);
  const { ask, current } = useOpenings(open, () => {
    setStage("form");
    setSourceDir("");
    setOutputPath("");
    setName("");
    setVersion("1.0.0");
    setType("GAME");
    setExecutable("");
    setGradient(randomPreset());
    setAdvanced(false);
    setPreInstall("");
    setPostInstall("");
    setPassword("");
    setDeps([]);
    setError("");
  });

  const pickSource = () =>
    ask(
      () => openDialog(IMPORT_DIALOGS.sourceFolder(t.packSourceFolderLabel)),
      (answer) => {
        const dir = singlePath(answer);
        if (dir === null) return;
        setSourceDir(dir);
        setName((current) => nameFromFolder(current, dir));
      },
    );

  const pickOutput = () =>
    ask(
      () => saveDialog(IMPORT_DIALOGS.output(t.packOutputFolderLabel, name)),
      (answer) => {
        if (answer) setOutputPath(answer);
      },
    );

  const addDep = () => {
    setDeps((list) => addDependency(list, depText));
    if (depText.trim() !== "") setDepText("");
  };

  const ready = canPack({ sourceDir, outputPath, name });
  const create = async () => {
    if (!ready) return;
    const opts = packOptions({ sourceDir, outputPath, name, version, type, executable, gradient, preInstall, postInstall, password, deps, desktop, startMenu });
    await runStage("packing", current(), setStage, setError, () => invoke("pack_vdpkg", { opts }));
  };

  return (
    <StagedDialog
      open={open}
      onClose={onClose}
      width={600}
      testId="pack-project"
      stage={stage}
      icon={Package}
      title={t.packProject}
      subtitle={t.packProjectDesc}
      working={{ text: t.packCompressingFiles, detail: sourceDir }}
      done={{ title: t.packPackageCreated, detail: outputPath }}
      error={error}
      onBack={() => setStage("form")}
      run={{ testId: "pack-create", label: t.packCreatePackage, enabled: ready, onRun: () => void create() }}
    >
      <div className="flex flex-col gap-5">
        <div>
          <FieldLabel>{t.packSourceFolderLabel}</FieldLabel>
          <div className="flex gap-2">
            <input data-testid="pack-source" className={FIELD} value={sourceDir} placeholder={t.packSourceFolderPlaceholder} onChange={(e) => setSourceDir(e.target.value)} />
            <FolderButton testId="pack-source-browse" label={t.packSourceFolderLabel} onClick={pickSource} />
          </div>
        </div>
        <div>
          <FieldLabel>{t.packOutputFolderLabel}</FieldLabel>
          <div className="flex gap-2">
            <input data-testid="pack-output" className={MONO} value={outputPath} placeholder="package.vdpkg" onChange={(e) => setOutputPath(e.target.value)} />
            <FolderButton testId="pack-output-browse" label={t.packOutputFolderLabel} onClick={pickOutput} />
          </div>
        </div>
        <div className="flex gap-3">
          <div className="flex-1">
            <FieldLabel>{t.packNameLabel}</FieldLabel>
            <input data-testid="pack-name" className={FIELD} value={name} placeholder={t.packNamePlaceholder} onChange={(e) => setName(e.target.value)} />
          </div>
          <div className="w-40">
            <FieldLabel>{t.packVersionLabel}</FieldLabel>
            <input data-testid="pack-version" className={MONO} value={version} placeholder="1.0.0" onChange={(e) => setVersion(e.target.value)} />
          </div>
        </div>
        <div>
          <FieldLabel>{t.packTypeLabel}</FieldLabel>
          <TypePicker value={type} onChange={setType} gameLabel={t.packTypeGame} appLabel={t.packTypeApp} iconSize={14} testId="pack-type-" />
        </div>
        <div>
          <FieldLabel>{t.packExecutableLabel}</FieldLabel>
          <input data-testid="pack-executable" className={MONO} value={executable} placeholder={t.packExecutablePlaceholder} onChange={(e) => setExecutable(e.target.value)} />
        </div>
        <div>
          <FieldLabel>{t.packBackgroundGradient}</FieldLabel>
          <Swatches testId="pack-swatch" presets={IMPORT_PRESETS} value={gradient} size={32} onPick={setGradient} />
        </div>
        <button type="button" data-testid="pack-advanced" onClick={() => setAdvanced(!advanced)} className="self-start text-sm text-primary hover:underline">
          {(advanced ? "▲" : "▶") + " " + t.packAdvancedOptional}
        </button>
        {advanced && (
          <div data-testid="pack-advanced-section" className="ml-4 flex flex-col gap-5 border-l-2 border-border pl-4">
            <div>
              <FieldLabel>{t.packShortcutsTitle}</FieldLabel>
              <div className="flex gap-5 text-sm text-text">
                <label className="flex items-center gap-2">
                  <input type="checkbox" data-testid="pack-shortcut-desktop" checked={desktop} onChange={(e) => setDesktop(e.target.checked)} />
                  {t.packShortcutsDesktop}
                </label>
                <label className="flex items-center gap-2">
                  <input type="checkbox" data-testid="pack-shortcut-startmenu" checked={startMenu} onChange={(e) => setStartMenu(e.target.checked)} />
                  {t.packShortcutsStartMenu}
                </label>
              </div>
            </div>
            <div>
              <FieldLabel>{t.packDependenciesTitle}</FieldLabel>
              <div className="mb-2 flex flex-col gap-1.5">
                {deps.map((dep, i) => (
                  <div key={i} data-testid="pack-dep" className="flex items-center gap-2 rounded-[8px] border border-border px-3 py-1.5 font-mono text-xs text-text">
                    <span className="min-w-0 flex-1 truncate">{dep}</span>
                    <button
                      type="button"
                      data-testid="pack-dep-remove"
                      aria-label={t.delete}
                      onClick={() => setDeps(deps.filter((_, j) => j !== i))}
                      className="text-text-muted hover:text-red-500"
                    >
                      <Trash2 size={13} />
                    </button>
                  </div>
                ))}
              </div>
              <div className="flex gap-2">
                <input
                  data-testid="pack-dep-input"
                  className={MONO}
                  value={depText}
                  placeholder="vcredist_x64"
                  onChange={(e) => setDepText(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") addDep();
                  }}
                />
                <button
                  type="button"
                  data-testid="pack-dep-add"
                  aria-label="+"
                  onClick={addDep}
                  className="flex shrink-0 items-center rounded-[10px] border border-border px-3 text-text-secondary hover:text-primary"
                >
                  <Plus size={16} />
                </button>
              </div>
            </div>
            <div>
              <FieldLabel>{t.packPreInstallLabel}</FieldLabel>
              <textarea
                data-testid="pack-preinstall"
                rows={3}
                className={MONO + " resize-none"}
                value={preInstall}
                placeholder={t.packPreInstallPlaceholder}
                onChange={(e) => setPreInstall(e.target.value)}
              />
            </div>
            <div>
              <FieldLabel>{t.packPostInstallLabel}</FieldLabel>
              <textarea
                data-testid="pack-postinstall"
                rows={3}
                className={MONO + " resize-none"}
                value={postInstall}
                placeholder={t.packPostInstallPlaceholder}
                onChange={(e) => setPostInstall(e.target.value)}
              />
            </div>
            <PasswordField label={t.packPasswordProtectionLabel} testId="pack-password" value={password} placeholder={t.packPasswordPlaceholder} onChange={setPassword} />
          </div>
        )}
      </div>
    </StagedDialog>
  );
}
