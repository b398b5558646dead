// A question whose answer acts (often dangerously); inert while the answer runs.
import type { ReactNode } from "react";
import { Loader2, TriangleAlert, X } from "../../ui/icons";
import { useLanguage } from "../../i18n/LanguageContext";
import { Dialog } from "../../ui/Dialog";

interface ConfirmDialogProps {
  open: boolean;
  title: string;
  body: string;
  detail?: string;
  confirmLabel: string;
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  icon?: ReactNode;
  /** Red icon and confirm button; otherwise the primary colour. */
  danger?: boolean;
}

export function ConfirmDialog({ open, title, body, detail, confirmLabel, busy, onConfirm, onCancel, icon, danger = true }: ConfirmDialogProps) {
  const { t } = useLanguage();
  const cancel = () => {
    if (!busy) onCancel();
  };
  return (
    <Dialog open={open} onClose={cancel} width={440} label={title} layer={60}>
      <div data-testid="confirm-dialog" className="relative p-6">
        <button type="button" aria-label={t.cancel} onClick={cancel} disabled={busy} className="absolute right-4 top-4 rounded-[8px] p-1 text-text-secondary hover:bg-border/50">
          <X size={16} />
        </button>
        <div
          data-testid="confirm-icon"
          className={"mb-4 flex h-10 w-10 items-center justify-center rounded-[12px] " + (danger ? "bg-red-500/15 text-red-500" : "bg-primary/15 text-primary")}
        >
          {icon ?? <TriangleAlert size={20} />}
        </div>
        <h2 data-testid="confirm-title" className="mb-2 pr-6 text-lg font-bold text-text">
          {title}
        </h2>
        <p className="text-sm text-text-secondary">{body}</p>
        {detail && (
          <p data-testid="confirm-detail" className="mt-3 break-all rounded-[8px] bg-background px-3 py-2 font-mono text-[11px] text-text-secondary">
            {detail}
          </p>
        )}
        <div className="mt-6 flex justify-end gap-2">
          <button type="button" data-testid="confirm-cancel" onClick={cancel} disabled={busy} className="rounded-[10px] px-4 py-2 text-sm text-text-secondary hover:bg-border/50">
            {t.cancel}
          </button>
          <button
            type="button"
            data-testid="confirm-ok"
            data-danger={danger}
            onClick={onConfirm}
            disabled={busy}
            className={
              "flex items-center gap-2 rounded-[10px] px-4 py-2 text-sm font-bold text-white disabled:opacity-70 " +
              (danger ? "bg-red-500 hover:bg-red-600" : "bg-primary hover:opacity-90")
            }
          >
            {busy && <Loader2 size={14} className="animate-spin" />}
            {confirmLabel}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
