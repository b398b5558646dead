// Release notes of a newer Vendelo and the button that installs it and restarts.
import { useEffect, useState } from "react";
import { AlertCircle, Download, RefreshCw } from "../ui/icons";
import { appVersion, errorText } from "../native";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { useLanguage } from "../i18n/LanguageContext";
import { installUpdate, versionLine, type UpdateInfo } from "./updateState";

export function UpdateDialog({ info, onClose }: { info: UpdateInfo; onClose: () => void }) {
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [current, setCurrent] = useState("");
  const { language } = useLanguage();

  useEffect(() => {
    let live = true;
    appVersion().then(
      (v) => live && setCurrent(v),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const install = async () => {
    setInstalling(true);
    setError(null);
    try {
      await installUpdate();
      // On success the process is replaced; the button spins until then.
    } catch (e) {
      setError(errorText(e));
      setInstalling(false);
    }
  };

  return (
    <Dialog open onClose={onClose} width={480} label="Update Available" closeOnEscape={false}>
      <DialogHeader
        icon={<Download size={18} />}
        title="Update Available"
        subtitle={<span data-testid="update-line">{versionLine(current, info, language)}</span>}
        onClose={onClose}
        closeLabel="Close"
      />
      <div className="p-5">
        {info.body && (
          <pre
            data-testid="update-notes"
            className="mb-4 max-h-48 overflow-y-auto whitespace-pre-wrap break-words rounded-[10px] border border-border bg-background p-3 font-sans text-xs text-text"
          >
            {info.body}
          </pre>
        )}
        {error !== null && (
          <div role="alert" data-testid="update-error" className="mb-4 flex items-start gap-2 rounded-[10px] bg-red-500/10 p-3 text-xs text-red-500">
            <AlertCircle size={14} className="mt-px shrink-0" />
            <span className="break-words">{error}</span>
          </div>
        )}
        <div className="flex gap-3">
          <button type="button" onClick={onClose} className="flex-1 rounded-[10px] border border-border px-3 py-2 text-sm text-text-secondary hover:bg-border/50">
            Later
          </button>
          <button
            type="button"
            data-testid="update-install"
            disabled={installing}
            onClick={() => void install()}
            className="flex flex-1 items-center justify-center gap-2 rounded-[10px] bg-primary px-3 py-2 text-sm text-white disabled:opacity-50"
          >
            {installing ? <RefreshCw size={14} className="animate-spin" /> : <Download size={14} />}
            {installing ? " Installing..." : " Update & Restart"}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
