import { Trash2 } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import { Dialog } from "../ui/Dialog";

interface Props {
  open: boolean;
  name: string;
  onClose: () => void;
  onConfirm: () => void;
}

export function DeleteCollectionDialog({ open, name, onClose, onConfirm }: Props) {
  const { t } = useLanguage();
  return (
    <Dialog open={open} onClose={onClose} width={340} label={t.deleteCollection}>
      <div className="p-5">
        <div className="mb-4 flex items-center gap-3">
          <div className="flex h-10 w-10 items-center justify-center rounded-[12px] bg-red-500/15 text-red-500">
            <Trash2 size={18} />
          </div>
          <div className="min-w-0">
            <div className="text-base font-bold text-text">{t.deleteCollection}</div>
            <div title={name} className="max-w-[200px] truncate text-xs text-text-muted">
              {name}
            </div>
          </div>
        </div>
        <p className="text-sm text-text-secondary">{t.deleteCollectionConfirm}</p>
        <div className="mt-4 flex gap-2">
          <button type="button" onClick={onClose} className="flex-1 rounded-[10px] border border-border px-3 py-2 text-sm text-text-secondary hover:bg-border/50">
            {t.cancel}
          </button>
          <button type="button" onClick={onConfirm} className="flex-1 rounded-[10px] bg-red-500 px-3 py-2 text-sm text-white hover:bg-red-600">
            {t.delete}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
