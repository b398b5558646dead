import { useEffect, useRef, useState } from "react";
import { FolderPlus, Pencil } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import { Dialog } from "../ui/Dialog";

interface Props {
  open: boolean;
  mode: "create" | "rename";
  initialName: string;
  onClose: () => void;
  onSubmit: (name: string) => void;
}

export function CollectionNameDialog({ open, mode, initialName, onClose, onSubmit }: Props) {
  const { t } = useLanguage();
  const [name, setName] = useState(initialName);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setName(mode === "create" ? "" : initialName);
    const timer = setTimeout(() => input.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [open, mode, initialName]);

  const trimmed = name.trim();
  const submit = () => {
    if (trimmed === "") return;
    onSubmit(trimmed);
    onClose();
  };
  const title = mode === "create" ? t.createCollection : t.renameCollection;

  return (
    <Dialog open={open} onClose={onClose} width={340} label={title}>
      <div className="p-5">
        <div className="mb-4 flex items-center gap-3">
          <div className="flex h-10 w-10 items-center justify-center rounded-[12px] bg-primary/20 text-primary">
            {mode === "create" ? <FolderPlus size={18} /> : <Pencil size={18} />}
          </div>
          <div>
            <div className="text-base font-bold text-text">{title}</div>
            <div className="text-xs text-text-muted">{t.collectionName}</div>
          </div>
        </div>
        <input
          ref={input}
          value={name}
          placeholder={t.collectionName}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") submit();
          }}
          className="w-full rounded-[10px] border border-border bg-background px-3 py-2 text-sm text-text outline-none placeholder:text-text-muted focus:border-primary"
        />
        <div className="mt-4 flex gap-2">
          <button type="button" onClick={onClose} className="flex-1 rounded-[10px] border border-border px-3 py-2 text-sm text-text-secondary hover:bg-border/50">
            {t.cancel}
          </button>
          <button type="button" disabled={trimmed === ""} onClick={submit} className="flex-1 rounded-[10px] bg-primary px-3 py-2 text-sm text-white disabled:opacity-50">
            {mode === "create" ? t.create : t.save}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
