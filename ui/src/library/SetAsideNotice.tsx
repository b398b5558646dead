// The strip that says once that this start set an unreadable library file aside, where the
// copy is, and, while the settings in use are guesses, that nothing installs on its own.
import { TriangleAlert, X } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import { EXTRA_TEXTS } from "../i18n/extraTexts";

export function SetAsideNotice({ path, settingsRead, onDismiss }: { path: string; settingsRead: boolean; onDismiss: () => void }) {
  const { language } = useLanguage();
  const t = EXTRA_TEXTS[language];
  const [before, after = ""] = t.setAsideBody.split("{path}");
  return (
    <div data-testid="set-aside-notice" role="alert" className="flex shrink-0 items-start gap-2 border-b border-amber-500/30 bg-amber-500/10 px-4 py-2 text-sm text-text">
      <TriangleAlert size={16} className="mt-0.5 shrink-0 text-amber-500" />
      <div className="min-w-0 flex-1">
        <div className="font-semibold">{t.setAsideTitle}</div>
        <div>
          {before}
          <code data-testid="set-aside-path" className="break-all">
            {path}
          </code>
          {after}
        </div>
        {!settingsRead && <div data-testid="set-aside-settings">{t.setAsideSettings}</div>}
      </div>
      <button type="button" aria-label={t.dismiss} data-testid="set-aside-dismiss" onClick={onDismiss} className="rounded p-1 text-text-secondary hover:text-text">
        <X size={14} />
      </button>
    </div>
  );
}
