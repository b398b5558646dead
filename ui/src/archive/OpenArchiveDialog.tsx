// Decrypts a .vdbox archive into a folder; a wrong password reads in the page's language.
import { useState } from "react";
import { LockOpen } from "../ui/icons";
import { errorText, invoke, openDialog } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { FIELD, FieldLabel, FolderButton, PasswordField, runStage, StagedDialog } from "../importing/stages";
import { useOpenings } from "../ui/useOpenings";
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
    <StagedDialog
      open={open}
      onClose={onClose}
      width={480}
      testId="open-archive"
      stage={stage}
      icon={LockOpen}
      title={t.archiveOpenTitle}
      subtitle={t.archiveOpenDesc}
      working={{ text: t.archiveExtracting }}
      done={{ title: t.archiveExtractedTitle, detail: destDir }}
      error={error}
      onBack={() => setStage("form")}
      run={{ testId: "archive-extract", label: t.archiveExtractButton, enabled: extractEnabled(archivePath, destDir, password), onRun: () => void extract() }}
    >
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
    </StagedDialog>
  );
}
