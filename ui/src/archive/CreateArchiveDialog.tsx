// Packs chosen files and folders into one password-protected .vdbox archive.
import { useState } from "react";
import { Lock, Trash2 } from "lucide-react";
import { invoke, openDialog, saveDialog } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { FIELD, FieldLabel, Failed, Finished, FolderButton, PasswordField, runButtonClass, runStage, StageFooter, useOpenings, Working } from "../importing/stages";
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
  const addFrom = (options: Parameters<typeof openDialog>[0]) => ask(() => openDialog(options), (chosen) => setSources((list) => addSources(list, chosen)));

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
    <Dialog open={open} onClose={onClose} width={480} label={t.archiveCreateTitle}>
      <div data-testid="create-archive" data-stage={stage} className="flex max-h-[85vh] flex-col">
        <DialogHeader icon={<Lock size={20} />} title={t.archiveCreateTitle} subtitle={t.archiveCreateDesc} onClose={onClose} closeLabel={t.packClose} />
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-5">
          {stage === "form" && (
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
                        <button type="button" data-testid="archive-source-remove" aria-label={t.delete} onClick={() => setSources(sources.filter((s) => s !== p))} className="text-text-muted hover:text-red-500">
                          <Trash2 size={13} />
                        </button>
                      </div>
                    ))}
                  </div>
                )}
                <div className="mt-2 flex gap-2">
                  <button type="button" data-testid="archive-add-files" onClick={() => void addFrom(ARCHIVE_DIALOGS.addFiles(t.archiveAddFiles))} className="flex-1 rounded-[10px] border border-border px-3 py-2 text-sm text-text hover:border-primary/40">
                    {t.archiveAddFiles}
                  </button>
                  <button type="button" data-testid="archive-add-folder" onClick={() => void addFrom(ARCHIVE_DIALOGS.addFolders(t.archiveAddFolder))} className="flex-1 rounded-[10px] border border-border px-3 py-2 text-sm text-text hover:border-primary/40">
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
                    onClick={() => void ask(() => saveDialog(ARCHIVE_DIALOGS.output(t.archiveOutputLabel)), (p) => p && setOutputPath(p))}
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
          )}
          {stage === "packing" && <Working text={t.archivePacking} />}
          {stage === "done" && <Finished title={t.archivePackedTitle} detail={outputPath} />}
          {stage === "error" && <Failed text={error} />}
        </div>
        <StageFooter
          stage={stage}
          onBack={() => setStage("form")}
          onClose={onClose}
          action={
            <button type="button" data-testid="archive-create" disabled={!createEnabled({ sources, outputPath, password, confirm })} onClick={() => void create()} className={runButtonClass()}>
              <Lock size={15} />
              {t.archiveCreateButton}
            </button>
          }
        />
      </div>
    </Dialog>
  );
}
