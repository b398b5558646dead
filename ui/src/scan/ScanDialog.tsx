// Programs already on the computer, found by the native scan, added to the library on request.
// Every opening starts without rows, so each scan is made afresh.
import { useEffect, useRef, useState } from "react";
import { Check, Loader2, Search } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import { invoke } from "../native";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { addSelectedRows, filterRows, rowsOf, type CatalogMatch, type ScannedProgram, type ScanRow } from "./scanLogic";
import { ScanResultRow } from "./ScanResultRow";

declare module "../native/commands" {
  interface CommandResults {
    scan_registry: ScannedProgram[];
    catalog_match: CatalogMatch | null;
  }
}

/** How long "Added!" stays before the dialog closes. */
export const ADDED_CLOSE_MS = 800;

interface ScanDialogProps {
  open: boolean;
  onClose: () => void;
  onImported: () => void;
  /** The library's items, whose programs the scan does not offer again by default. */
  items?: readonly { installPath: string }[];
}

export function ScanDialog({ open, onClose, onImported, items = [] }: ScanDialogProps) {
  const { t } = useLanguage();
  const [scanning, setScanning] = useState(false);
  const [rows, setRows] = useState<ScanRow[]>([]);
  const [search, setSearch] = useState("");
  const [adding, setAdding] = useState(false);
  const [added, setAdded] = useState(false);
  // Answers meant for an earlier opening are dropped.
  const opening = useRef(0);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    opening.current += 1;
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    if (open) {
      setScanning(false);
      setRows([]);
      setSearch("");
      setAdding(false);
      setAdded(false);
    }
  }, [open]);
  useEffect(() => () => void (closeTimer.current && clearTimeout(closeTimer.current)), []);

  const scan = () => {
    const mine = opening.current;
    const itemPaths = items.map((i) => i.installPath);
    setScanning(true);
    invoke("scan_registry")
      .then(
        (found) => {
          if (mine === opening.current && Array.isArray(found) && found.length > 0) setRows(rowsOf(found, itemPaths));
        },
        (e) => console.error("Scan failed:", e),
      )
      .finally(() => mine === opening.current && setScanning(false));
  };

  const selected = rows.filter((r) => r.selected);
  const add = () => {
    if (selected.length === 0) return;
    const mine = opening.current;
    setAdding(true);
    addSelectedRows(rows, {
      match: (name, installPath) => invoke("catalog_match", { name, installPath }),
      upsert: (item) => invoke("upsert_item", { item }),
    })
      .then(
        () => {
          if (mine !== opening.current) return;
          setAdded(true);
          onImported();
          closeTimer.current = setTimeout(onClose, ADDED_CLOSE_MS);
        },
        (e) => console.error("Add failed:", e),
      )
      .finally(() => mine === opening.current && setAdding(false));
  };

  const change = (at: ScanRow, patch: Partial<ScanRow>) => setRows((all) => all.map((r) => (r === at ? { ...r, ...patch } : r)));
  const shown = filterRows(rows, search);

  return (
    <Dialog open={open} onClose={onClose} width={560} label={t.scanForApps}>
      <div data-testid="scan-dialog" className="flex max-h-[80vh] flex-col">
        <DialogHeader icon={<Search size={20} />} title={t.scanForApps} subtitle={t.scanForAppsDesc} onClose={onClose} closeLabel={t.cancel} />
        {rows.length === 0 ? (
          <div className="flex flex-col items-center gap-4 px-6 py-10 text-center">
            <p className="text-sm text-text-secondary">{t.scanForAppsConfirm}</p>
            <button
              type="button"
              data-testid="scan-start"
              onClick={scan}
              disabled={scanning}
              className="flex items-center gap-2 rounded-[10px] bg-primary px-4 py-2 text-sm font-bold text-white disabled:opacity-70"
            >
              {scanning ? <Loader2 size={14} className="animate-spin" /> : <Search size={14} />}
              {scanning ? t.scanning : t.scanForApps}
            </button>
          </div>
        ) : (
          <>
            <div className="flex items-center gap-3 px-5 pt-4">
              <input
                data-testid="scan-search"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
                placeholder={t.searchPlaceholder}
                className="min-w-0 flex-1 rounded-[10px] border border-border bg-background px-3 py-2 text-sm text-text outline-none focus:border-primary"
              />
              <span data-testid="scan-counter" className="shrink-0 text-xs text-text-secondary">
                {selected.length} / {rows.length}
              </span>
            </div>
            <div data-testid="scan-list" className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto px-5 py-4">
              {shown.length === 0 ? (
                <p data-testid="scan-none" className="py-6 text-center text-sm text-text-secondary">
                  {t.noItemsFound}
                </p>
              ) : (
                shown.map((row) => (
                  <ScanResultRow key={rows.indexOf(row)} row={row} onToggle={() => change(row, { selected: !row.selected })} onTypeChange={(type) => change(row, { type })} />
                ))
              )}
            </div>
            <div className="flex justify-end gap-2 border-t border-border px-5 py-4">
              <button type="button" data-testid="scan-cancel" onClick={onClose} className="rounded-[10px] px-4 py-2 text-sm text-text-secondary hover:bg-border/50">
                {t.cancel}
              </button>
              <button
                type="button"
                data-testid="scan-add"
                onClick={add}
                disabled={selected.length === 0 || adding || added}
                className="flex items-center gap-2 rounded-[10px] bg-primary px-4 py-2 text-sm font-bold text-white disabled:opacity-60"
              >
                {adding && <Loader2 size={14} className="animate-spin" />}
                {added && <Check size={14} />}
                {adding ? t.addingItem : added ? t.itemAdded : t.addProgramGame + " (" + String(selected.length) + ")"}
              </button>
            </div>
          </>
        )}
      </div>
    </Dialog>
  );
}
