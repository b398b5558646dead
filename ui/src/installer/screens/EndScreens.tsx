// The screens a run ends on: done, with Launch when the package names a program, or the
// error's text with Back to the options.
import { AlertCircle, Check, Play } from "../../ui/icons";
import { useLanguage } from "../../i18n/LanguageContext";
import type { InstallerTheme } from "../installerTheme";
import type { Manifest } from "../manifest";
import { accentButton, accentStyle, ButtonRow } from "./parts";

export function DoneScreen({ manifest, folder, onLaunch, theme }: { manifest: Manifest; folder: string; onLaunch: () => void; theme: InstallerTheme }) {
  const { t } = useLanguage();
  return (
    <div data-testid="done-screen" className="flex flex-1 flex-col justify-between">
      <div className="mt-8 flex items-center gap-3">
        <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-[12px] bg-green-500/15 text-green-500">
          <Check size={20} />
        </div>
        <div className="min-w-0">
          <div className={"font-bold " + theme.text}>{t.installComplete}</div>
          <div data-testid="done-folder" className={"truncate text-xs " + theme.muted}>
            {folder.trim()}
          </div>
        </div>
      </div>
      <ButtonRow closeLabel={t.packClose} theme={theme}>
        {manifest.executable !== "" && (
          <button type="button" data-testid="launch-button" onClick={onLaunch} className={accentButton} style={accentStyle(theme)}>
            <Play size={14} />
            {manifest.type === "GAME" ? t.launchGame : t.launchApp}
          </button>
        )}
      </ButtonRow>
    </div>
  );
}

export function ErrorScreen({ error, onBack, theme }: { error: string; onBack: () => void; theme: InstallerTheme }) {
  const { t } = useLanguage();
  return (
    <div data-testid="error-screen" className="flex flex-1 flex-col justify-between">
      <div role="alert" className={"mt-8 flex items-start gap-2 rounded-[10px] bg-red-500/10 p-3 text-sm " + theme.error}>
        <AlertCircle size={16} className="mt-0.5 shrink-0" />
        <span data-testid="error-text" className="break-words">
          {error}
        </span>
      </div>
      <ButtonRow closeLabel={t.cancel} theme={theme}>
        <button type="button" data-testid="back-button" onClick={onBack} className={accentButton} style={accentStyle(theme)}>
          {t.packBack}
        </button>
      </ButtonRow>
    </div>
  );
}
