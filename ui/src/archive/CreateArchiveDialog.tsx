// Packs chosen files and folders into one password-protected .vdbox archive.
import { useState } from "react";
import { Lock, Trash2 } from "../ui/icons";
import { invoke, openDialog, saveDialog } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { FIELD, FieldLabel, FolderButton, PasswordField, runStage, StagedDialog } from "../importing/stages";
import { useOpenings } from "../ui/useOpenings";
import { addSources, ARCHIVE_DIALOGS, createEnabled, createStep, sourceLabel } from "./archiveRules";

type Stage = "form" | "packing" | "done" | "error";

export function CreateArchiveDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useLanguage();
  const [stage, setStage] = useState<Stage>("form");
  const [sources, setSources] = useState<string[]>([]);
  const [outputPath, setOutputPath] = useState("");
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState("");
  const { ask, current } = useOpenings(open, () => {
    setStage("form");
    setSources([]);
    setOutputPath("");
    setPassword("");
    setConfirm("");
    setError("");
  });
  const addFrom = (options: Parameters<typeof openDialog>[0]) =>
    ask(
      () => openDialog(options),
      (chosen) => setSources((list) => addSources(list, chosen)),
    );

  const create = async () => {
    const step = createStep({ sources, outputPath, password, confirm });
    if (step.kind === "ignore") return;
    if (step.kind === "mismatch") {
      setError(t.archivePasswordMismatch);
      setStage("error");
      return;
    }
    await runStage("packing", current(), setStage, setError, () => invoke("pack_vdbox", { opts: step.opts }));
  };

  return (
    <StagedDialog
      open={open}
      onClose={onClose}
      width={480}
      testId="create-archive"
      stage={stage}
      icon={Lock}
      title={t.archiveCreateTitle}
      subtitle={t.archiveCreateDesc}
      working={{ text: t.archivePacking }}
      done={{ title: t.archivePackedTitle, detail: outputPath }}
      error={error}
      onBack={() => setStage("form")}
      run={{ testId: "archive-create", label: t.archiveCreateButton, enabled: createEnabled({ sources, outputPath, password, confirm }), onRun: () => void create() }}
    >
      <div className="flex flex-col gap-4">
        <div>
          <FieldLabel>{t.archiveSourcesLabel}</FieldLabel>
          {sources.length === 0 ? (
            <div data-testid="archive-no-sources" className="rounded-[10px] border border-dashed border-border px-3 py-3 text-center text-xs text-text-muted">
              {t.archiveNoSources}
            </div>
          ) : (
            <div className="flex flex-col gap-1.5">
              {sources.map((p) => (
                <div key={p} data-testid="archive-source" data-path={p} className="flex items-center gap-2 rounded-[8px] border border-border px-3 py-1.5">
                  <span title={p} className="min-w-0 flex-1 truncate font-mono text-xs text-text">
                    {sourceLabel(p)}
                  </span>
                  <button
                    type="button"
                    data-testid="archive-source-remove"
                    aria-label={t.delete}
                    onClick={() => setSources(sources.filter((s) => s !== p))}
                    className="text-text-muted hover:text-red-500"
                  >
                    <Trash2 size={13} />
                  </button>
                </div>
              ))}
            </div>
          )}
          <div className="mt-2 flex gap-2">
            <button
              type="button"
              data-testid="archive-add-files"
              onClick={() => void addFrom(ARCHIVE_DIALOGS.addFiles(t.archiveAddFiles))}
              className="flex-1 rounded-[10px] border border-border px-3 py-2 text-sm text-text hover:border-primary/40"
            >
              {t.archiveAddFiles}
            </button>
            <button
              type="button"
              data-testid="archive-add-folder"
              onClick={() => void addFrom(ARCHIVE_DIALOGS.addFolders(t.archiveAddFolder))}
              className="flex-1 rounded-[10px] border border-border px-3 py-2 text-sm text-text hover:border-primary/40"
            >
              {t.archiveAddFolder}
            </button>
          </div>
        </div>
        <div>
          <FieldLabel>{t.archiveOutputLabel}</FieldLabel>
          <div className="flex gap-2">
            <input data-testid="archive-output" className={FIELD + " font-mono"} value={outputPath} placeholder="archive.vdbox" onChange={(e) => setOutputPath(e.target.value)} />
            <FolderButton
              testId="archive-output-browse"
              label={t.archiveOutputLabel}
              onClick={() =>
                void ask(
                  () => saveDialog(ARCHIVE_DIALOGS.output(t.archiveOutputLabel)),
                  (p) => p && setOutputPath(p),
                )
              }
            />
          </div>
        </div>
        <PasswordField label={t.archivePasswordLabel} testId="archive-password" value={password} placeholder={t.archivePasswordPlaceholder} onChange={setPassword} />
        <PasswordField
          label={t.archiveConfirmPasswordLabel}
          testId="archive-confirm"
          value={confirm}
          placeholder={t.archiveConfirmPasswordPlaceholder}
          onChange={setConfirm}
          onEnter={() => void create()}
        />
      </div>
    </StagedDialog>
  );
}
