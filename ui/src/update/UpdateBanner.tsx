// The strip at the top of the main window that announces a newer Vendelo, after a check a
// few seconds in; with automatic installation on it installs at once and shows nothing.
import { useEffect, useState } from "react";
import { RefreshCw, X } from "../ui/icons";
import { invoke } from "../native";
import { CHECK_DELAY_MS, installUpdate, type UpdateInfo } from "./updateState";
import { UpdateDialog } from "./UpdateDialog";

export function UpdateBanner({ autoInstall, onDismiss }: { autoInstall: boolean; onDismiss: () => void }) {
  const [info, setInfo] = useState<UpdateInfo | null>(null);
  const [checked, setChecked] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);

  useEffect(() => {
    let live = true;
    const timer = setTimeout(async () => {
      let found: UpdateInfo | null = null;
      try {
        found = (await invoke("check_for_update")) as UpdateInfo | null;
      } catch {
        if (live) setChecked(true);
        return;
      }
      if (!live) return;
      if (found && autoInstall) {
        try {
          await installUpdate();
          // A successful self-update ends the process; an answer that still arrives changes nothing.
          return;
        } catch {
          // Shown as if automatic installation were off.
        }
      }
      if (!live) return;
      setInfo(found);
      setChecked(true);
    }, CHECK_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [autoInstall]);

  if (!checked || !info) return null;
  return (
    <>
      <div data-testid="update-banner" className="flex shrink-0 items-center gap-2 rounded-t-[7px] border-b border-primary/20 bg-primary/10 px-4 py-2 text-sm">
        <RefreshCw size={14} className="shrink-0 text-primary" />
        <span className="min-w-0 flex-1 truncate text-primary">
          {"Update available: "}
          <b>{"v" + info.version}</b>
        </span>
        <button type="button" data-testid="update-details" onClick={() => setDialogOpen(true)} className="rounded-[8px] bg-primary px-3 py-1 text-xs text-white">
          Details
        </button>
        <button type="button" aria-label="Dismiss" data-testid="update-dismiss" onClick={onDismiss} className="rounded p-1 text-primary/60 hover:text-primary">
          <X size={14} />
        </button>
      </div>
      {dialogOpen && <UpdateDialog info={info} onClose={() => setDialogOpen(false)} />}
    </>
  );
}
