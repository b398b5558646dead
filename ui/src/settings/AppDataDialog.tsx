import { useEffect, useState } from "react";
import { AppWindow, Database, Gamepad2, RefreshCw, Trash2, TriangleAlert } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import { isApp, type Item } from "../library/item";
import { invoke } from "../native";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { deleteCall, deleteClick, listedItems } from "./appData";

interface Props {
  open: boolean;
  onClose: () => void;
  onChanged: () => void;
}

export function AppDataDialog({ open, onClose, onChanged }: Props) {
  const { t } = useLanguage();
  const [items, setItems] = useState<Item[]>([]);
  const [loading, setLoading] = useState(false);
  const [awaiting, setAwaiting] = useState<string | null>(null);
  const [clearArmed, setClearArmed] = useState(false);

  useEffect(() => {
    if (!open) return;
    let live = true;
    setAwaiting(null);
    setClearArmed(false);
    setLoading(true);
    invoke("get_library")
      .then(
        (lib) => live && setItems(listedItems(lib.items)),
        (e) => console.error("Failed to load library items:", e),
      )
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [open]);

  const onDelete = (item: Item) => {
    const next = deleteClick(awaiting, item.id);
    setAwaiting(next.awaiting);
    if (!next.confirm) return;
    const call = deleteCall(item);
    const done = call.cmd === "set_item_hidden" ? invoke("set_item_hidden", call.args) : invoke("remove_item", call.args);
    done.then(
      () => {
        setItems((list) => list.filter((i) => i.id !== item.id));
        setAwaiting(null);
        onChanged();
      },
      (e) => console.error("Failed to delete item:", e),
    );
  };

  const onClearAll = () => {
    if (!clearArmed) {
      setClearArmed(true);
      return;
    }
    invoke("clear_library").then(
      () => {
        setItems([]);
        setClearArmed(false);
        onChanged();
      },
      (e) => console.error("Failed to clear items:", e),
    );
  };

  return (
    <Dialog open={open} onClose={onClose} width={500} radius={14} label={t.dataTitle} fadeBackdrop layer={60}>
      <div data-testid="app-data-dialog" className="flex max-h-[80vh] flex-col">
        <DialogHeader
          icon={<Database size={20} />}
          title={t.dataTitle}
          subtitle={t.dataSubtitle}
          onClose={onClose}
          closeLabel={t.cancel}
          closeTestId="app-data-close"
          iconTone="bg-orange-500 text-white"
          frame="shrink-0 rounded-t-[14px] border-b border-border bg-main-area px-5 py-4"
        />

        <div className="no-scrollbar min-h-0 flex-1 overflow-y-auto p-5" style={{ scrollbarWidth: "none" }}>
          {loading ? (
            <div data-testid="app-data-loading" className="flex justify-center py-10 text-text-secondary">
              <RefreshCw size={22} className="animate-spin" />
            </div>
          ) : items.length === 0 ? (
            <div data-testid="app-data-empty" className="flex flex-col items-center gap-2 py-10 text-center">
              <Database size={36} className="text-text-muted opacity-40" />
              <div className="text-sm font-semibold">{t.dataEmpty}</div>
              <div className="text-xs text-text-secondary">{t.dataEmptyHint}</div>
            </div>
          ) : (
            <div className="flex flex-col gap-2">
              {items.map((item) => {
                const armed = awaiting === item.id;
                return (
                  <div
                    key={item.id}
                    data-testid="app-data-row"
                    data-item-id={item.id}
                    className="group flex items-center gap-3 rounded-[12px] border border-border bg-background p-2.5"
                  >
                    <div
                      className="flex h-10 w-10 shrink-0 items-center justify-center rounded-[10px] text-white"
                      style={{ background: `linear-gradient(to top, ${item.gradient?.[0]}, ${item.gradient?.[1]})` }}
                    >
                      {isApp(item) ? <AppWindow size={18} /> : <Gamepad2 size={18} />}
                    </div>
                    <div className="min-w-0 flex-1">
                      <div className="truncate text-sm font-semibold">{item.name}</div>
                      <div className="truncate text-[11px] text-text-secondary">
                        {isApp(item) ? t.thisIsApp : t.thisIsGame} • <span className="font-mono">{item.id}</span>
                      </div>
                    </div>
                    <button
                      type="button"
                      data-testid="app-data-delete"
                      data-armed={armed}
                      title={armed ? t.dataConfirmDelete : t.delete}
                      aria-label={armed ? t.dataConfirmDelete : t.delete}
                      onClick={() => onDelete(item)}
                      className={
                        "rounded-[8px] p-2 " +
                        (armed ? "bg-red-500 text-white opacity-100" : "text-red-500 opacity-0 hover:bg-red-500/15 focus:opacity-100 group-hover:opacity-100")
                      }
                    >
                      <Trash2 size={16} />
                    </button>
                  </div>
                );
              })}
            </div>
          )}
        </div>

        {items.length > 0 && (
          <div className="flex shrink-0 flex-col gap-2 border-t border-border p-4">
            <button
              type="button"
              data-testid="app-data-clear-all"
              data-armed={clearArmed}
              onClick={onClearAll}
              className={
                "flex w-full items-center justify-center gap-2 rounded-[10px] py-2.5 text-sm font-semibold " +
                (clearArmed ? "bg-red-500 text-white" : "bg-background text-text-secondary hover:bg-red-500/15 hover:text-red-500")
              }
            >
              {clearArmed ? <TriangleAlert size={16} /> : <Trash2 size={16} />}
              {clearArmed ? t.dataConfirmClearAll : `${t.dataClearAll} (${items.length})`}
            </button>
            {clearArmed && (
              <button
                type="button"
                data-testid="app-data-clear-cancel"
                onClick={() => setClearArmed(false)}
                className="rounded-[10px] py-2 text-sm text-text-secondary hover:bg-border/50"
              >
                {t.cancel}
              </button>
            )}
          </div>
        )}
      </div>
    </Dialog>
  );
}
