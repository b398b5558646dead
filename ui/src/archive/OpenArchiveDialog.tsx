// Decrypts a .vdbox archive into a folder; a wrong password reads in the page's language.
import { useState } from "react";
import { LockOpen } from "lucide-react";
import { errorText, invoke, openDialog } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { FIELD, FieldLabel, Failed, Finished, FolderButton, PasswordField, runButtonClass, runStage, StageFooter, useOpenings, Working } from "../importing/stages";
import { singlePath } from "../importing/importRules";
import { archiveErrorText, ARCHIVE_DIALOGS, extractEnabled } from "./archiveRules";

type Stage = "form" | "extracting" | "done" | "error";

export function OpenArchiveDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useLanguage();
  const [stage, setStage] = useState<Stage>("form");
  const [archivePath, setArchivePath] = useState("");
  const [destDir, setDestDir] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const { ask, current } = useOpenings(open, () => {
    setStage("form");
    setArchivePath("");
    setDestDir("");
    setPassword("");
    setError("");
  });
  const pick = (options: Parameters<typeof openDialog>[0], use: (p: string) => void) =>
    ask(
      () => openDialog(options),
      (answer) => {
        const chosen = singlePath(answer);
        if (chosen !== null) use(chosen);
      },
    );

  const extract = async () => {
    if (!extractEnabled(archivePath, destDir, password)) return;
    const extracting = () => invoke("extract_vdbox", { opts: { archivePath, destDir, password } });
    // A wrong password reads in the page's language.
    await runStage("extracting", current(), setStage, setError, extracting, (e) => archiveErrorText(errorText(e), t.archiveIncorrectPassword));
  };

  const box = (testId: string, value: string) => (
    <div data-testid={testId} title={value} className={FIELD + " min-h-[38px] truncate font-mono text-xs"}>
      {value}
    </div>
  );

  return (
    <Dialog open={open} onClose={onClose} width={480} label={t.archiveOpenTitle}>
      <div data-testid="open-archive" data-stage={stage} className="flex max-h-[85vh] flex-col">
        <DialogHeader icon={<LockOpen size={20} />} title={t.archiveOpenTitle} subtitle={t.archiveOpenDesc} onClose={onClose} closeLabel={t.packClose} />
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-5">
          {stage === "form" && (
            <div className="flex flex-col gap-4">
              <div>
                <FieldLabel>{t.archiveFileLabel}</FieldLabel>
                <div className="flex gap-2">
                  {box("archive-file", archivePath)}
                  <FolderButton testId="archive-file-browse" label={t.archiveFileLabel} onClick={() => void pick(ARCHIVE_DIALOGS.archive(t.archiveFileLabel), setArchivePath)} />
                </div>
              </div>
              <div>
                <FieldLabel>{t.archiveDestLabel}</FieldLabel>
                <div className="flex gap-2">
                  {box("archive-dest", destDir)}
                  <FolderButton testId="archive-dest-browse" label={t.archiveDestLabel} onClick={() => void pick(ARCHIVE_DIALOGS.destination(t.archiveDestLabel), setDestDir)} />
                </div>
              </div>
              <PasswordField
                label={t.archivePasswordLabel}
                testId="archive-open-password"
                value={password}
                placeholder={t.archivePasswordPlaceholder}
                onChange={setPassword}
                onEnter={() => void extract()}
              />
            </div>
          )}
          {stage === "extracting" && <Working text={t.archiveExtracting} />}
          {stage === "done" && <Finished title={t.archiveExtractedTitle} detail={destDir} />}
          {stage === "error" && <Failed text={error} />}
        </div>
        <StageFooter
          stage={stage}
          onBack={() => setStage("form")}
          onClose={onClose}
          action={
            <button type="button" data-testid="archive-extract" disabled={!extractEnabled(archivePath, destDir, password)} onClick={() => void extract()} className={runButtonClass()}>
              <LockOpen size={15} />
              {t.archiveExtractButton}
            </button>
          }
        />
      </div>
    </Dialog>
  );
}
