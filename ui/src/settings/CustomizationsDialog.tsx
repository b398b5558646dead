import { useState, type ReactNode } from "react";
import { AlertCircle, Archive, CheckCircle2, Download, Loader2, Package, Upload, User } from "../ui/icons";
import { invoke, openDialog, saveDialog } from "../native";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { DEFAULT_PACK_NAME, exportArgs, packByline, packFileName, PACK_FILTERS, type ImportResult, type PackManifest } from "./packs";

interface Props {
  open: boolean;
  onClose: () => void;
  /** A pack was written or read in; the library may have changed. */
  onComplete: () => void;
}

type ExportOutcome = { ok: true; path: string } | { ok: false; error: string } | null;
type ImportOutcome = ImportResult | string | null;

function ResultBox({ ok, title, children, testId }: { ok: boolean; title: string; children?: ReactNode; testId: string }) {
  return (
    <div
      data-testid={testId}
      data-ok={ok}
      className={"flex gap-2 rounded-[10px] border p-3 text-sm " + (ok ? "border-green-500/30 bg-green-500/10 text-green-500" : "border-red-500/30 bg-red-500/10 text-red-500")}
    >
      {ok ? <CheckCircle2 size={16} className="mt-0.5 shrink-0" /> : <AlertCircle size={16} className="mt-0.5 shrink-0" />}
      <div className="min-w-0">
        <div className="font-semibold">{title}</div>
        {children}
      </div>
    </div>
  );
}

function Spinner() {
  return <Loader2 size={16} className="animate-spin" />;
}

export function CustomizationsDialog({ open, onClose, onComplete }: Props) {
  const [tab, setTab] = useState<"export" | "import">("export");
  const [author, setAuthor] = useState("");
  const [description, setDescription] = useState("");
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  const [exportResult, setExportResult] = useState<ExportOutcome>(null);
  const [packPath, setPackPath] = useState<string | null>(null);
  const [preview, setPreview] = useState<PackManifest | null>(null);
  const [overwrite, setOverwrite] = useState(false);
  const [importResult, setImportResult] = useState<ImportOutcome>(null);

  // The tab and the typed pack details stay for the next opening; results do not.
  const close = () => {
    setExportResult(null);
    setPackPath(null);
    setPreview(null);
    setOverwrite(false);
    setImportResult(null);
    onClose();
  };

  const exportPack = async () => {
    setExporting(true);
    setExportResult(null);
    try {
      const target = await saveDialog({ filters: PACK_FILTERS, defaultPath: DEFAULT_PACK_NAME });
      if (target === null) return;
      try {
        await invoke("export_customizations", exportArgs(target, author, description));
        setExportResult({ ok: true, path: target });
        onComplete();
      } catch (e) {
        setExportResult({ ok: false, error: String(e) });
      }
    } catch (e) {
      setExportResult({ ok: false, error: String(e) });
    } finally {
      setExporting(false);
    }
  };

  const choosePack = async () => {
    try {
      const chosen = await openDialog({ filters: PACK_FILTERS, multiple: false });
      if (typeof chosen !== "string") return;
      setPackPath(chosen);
      setImportResult(null);
      setPreview(await invoke("preview_customizations", { filePath: chosen }));
    } catch (e) {
      console.error("Failed to preview package:", e);
      setImportResult(String(e));
    }
  };

  const importPack = async () => {
    if (packPath === null) return;
    setImporting(true);
    setImportResult(null);
    try {
      const result = await invoke("import_customizations", { filePath: packPath, overwrite });
      setImportResult(result);
      if (result.success) onComplete();
    } catch (e) {
      setImportResult(String(e));
    } finally {
      setImporting(false);
    }
  };

  const tabButton = (id: "export" | "import", label: string, icon: ReactNode) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === id}
      data-testid={"packs-tab-" + id}
      onClick={() => setTab(id)}
      className={
        "flex flex-1 items-center justify-center gap-2 border-b-2 py-2.5 text-sm font-semibold " +
        (tab === id ? "border-primary bg-primary/5 text-primary" : "border-transparent text-text-secondary hover:text-text")
      }
    >
      {icon}
      {label}
    </button>
  );

  const importFailure = (r: ImportOutcome): string | null => (typeof r === "string" ? r : r && !r.success ? (r.error ?? "") : null);
  const failureText = importFailure(importResult);

  return (
    <Dialog open={open} onClose={close} width={600} radius={14} label="Share Customizations" closeOnBackdrop={false} layer={60}>
      <div data-testid="packs-dialog" className="flex max-h-[80vh] flex-col">
        <DialogHeader
          icon={<Package size={20} />}
          title="Share Customizations"
          subtitle="Export or import your data, assets and sounds"
          onClose={close}
          closeLabel="Close"
          closeTestId="packs-close"
          frame="shrink-0 px-5 py-4"
        />
        <div role="tablist" className="flex shrink-0 border-b border-border">
          {tabButton("export", "Export", <Upload size={15} />)}
          {tabButton("import", "Import", <Download size={15} />)}
        </div>

        <div className="min-h-0 flex-1 overflow-y-auto p-5">
          {tab === "export" ? (
            <div className="flex flex-col gap-4">
              <ul className="rounded-[10px] border border-border bg-background p-3 text-xs text-text-secondary">
                <li>Library data (data.velk)</li>
                <li>Custom assets — icons, logos, objects</li>
                <li>Custom sounds</li>
              </ul>
              <div className="text-sm font-semibold">Package info (optional)</div>
              <label className="flex flex-col gap-1 text-xs text-text-secondary">
                Author name
                <span className="flex items-center gap-2 rounded-[10px] border border-border bg-background px-3">
                  <User size={14} />
                  <input
                    data-testid="packs-author"
                    value={author}
                    onChange={(e) => setAuthor(e.target.value)}
                    placeholder="Your name"
                    className="h-9 flex-1 bg-transparent text-sm text-text outline-none"
                  />
                </span>
              </label>
              <label className="flex flex-col gap-1 text-xs text-text-secondary">
                Description
                <textarea
                  data-testid="packs-description"
                  rows={2}
                  value={description}
                  onChange={(e) => setDescription(e.target.value)}
                  placeholder="What's in this pack?"
                  className="resize-none rounded-[10px] border border-border bg-background px-3 py-2 text-sm text-text outline-none"
                />
              </label>
              {exportResult &&
                (exportResult.ok ? (
                  <ResultBox testId="packs-export-result" ok title="Export successful!">
                    <div className="break-all font-mono text-xs">{exportResult.path}</div>
                  </ResultBox>
                ) : (
                  <ResultBox testId="packs-export-result" ok={false} title={exportResult.error || "Export failed"} />
                ))}
              <button
                type="button"
                data-testid="packs-export"
                disabled={exporting}
                onClick={() => void exportPack()}
                className="flex items-center justify-center gap-2 rounded-[10px] bg-primary py-2.5 text-sm font-semibold text-white disabled:opacity-60"
              >
                {exporting ? <Spinner /> : <Upload size={16} />}
                {exporting ? "Exporting..." : "Export Package"}
              </button>
            </div>
          ) : packPath === null ? (
            <div className="flex flex-col items-center gap-2 py-8 text-center">
              <Archive size={36} className="text-text-muted" />
              <div className="text-sm font-semibold">Select a package</div>
              <div className="text-xs text-text-secondary">Choose an .vdkit file to import customizations</div>
              {failureText !== null && (
                <ResultBox testId="packs-import-result" ok={false} title="Import failed">
                  {failureText && <div className="text-xs">{failureText}</div>}
                </ResultBox>
              )}
              <button
                type="button"
                data-testid="packs-browse"
                onClick={() => void choosePack()}
                className="mt-2 flex items-center gap-2 rounded-[10px] bg-primary px-4 py-2 text-sm font-semibold text-white"
              >
                <Download size={16} />
                Browse Files
              </button>
            </div>
          ) : (
            <div className="flex flex-col gap-4">
              <div className="rounded-[10px] border border-border bg-background p-3">
                <div className="flex items-center gap-3">
                  <Archive size={20} className="shrink-0 text-primary" />
                  <div className="min-w-0 flex-1">
                    <div data-testid="packs-file-name" className="truncate text-sm font-semibold">
                      {packFileName(packPath)}
                    </div>
                    {preview && (
                      <div data-testid="packs-byline" className="text-xs text-text-secondary">
                        {packByline(preview)}
                      </div>
                    )}
                  </div>
                  <button type="button" data-testid="packs-change" onClick={() => void choosePack()} className="text-xs font-semibold text-primary hover:underline">
                    Change
                  </button>
                </div>
                {preview?.description && (
                  <div data-testid="packs-pack-description" className="mt-3 border-t border-border pt-3 text-xs text-text-secondary">
                    {preview.description}
                  </div>
                )}
              </div>
              {preview && (
                <div>
                  <div className="mb-2 text-sm font-semibold">Package contents</div>
                  <div className="flex flex-col gap-1 text-sm">
                    {(
                      [
                        ["Items", preview.counts.items],
                        ["Assets", preview.counts.assets],
                        ["Sounds", preview.counts.sounds],
                      ] as const
                    ).map(([label, n]) => (
                      <div key={label} data-testid={"packs-count-" + label.toLowerCase()} className="flex items-center justify-between">
                        <span className="text-text-secondary">{label}</span>
                        <span className="rounded-full bg-primary/10 px-2 text-xs text-primary">{n}</span>
                      </div>
                    ))}
                  </div>
                </div>
              )}
              <label className="flex cursor-pointer items-start gap-3 rounded-[10px] border border-border p-3">
                <input type="checkbox" data-testid="packs-overwrite" checked={overwrite} onChange={(e) => setOverwrite(e.target.checked)} className="mt-0.5 accent-orange-500" />
                <span>
                  <span className="block text-sm font-semibold">Overwrite existing</span>
                  <span className="block text-xs text-text-secondary">Replace existing items/assets instead of merging</span>
                </span>
              </label>
              {importResult !== null &&
                (failureText === null && typeof importResult === "object" ? (
                  <ResultBox testId="packs-import-result" ok title="Import successful!">
                    <div className="text-xs">
                      <div>• Items: {importResult.itemsImported ?? 0}</div>
                      <div>• Assets: {importResult.assetsImported ?? 0}</div>
                      <div>• Sounds: {importResult.soundsImported ?? 0}</div>
                    </div>
                  </ResultBox>
                ) : (
                  <ResultBox testId="packs-import-result" ok={false} title="Import failed">
                    {failureText && <div className="text-xs">{failureText}</div>}
                  </ResultBox>
                ))}
              <button
                type="button"
                data-testid="packs-import"
                disabled={importing || preview === null}
                onClick={() => void importPack()}
                className="flex items-center justify-center gap-2 rounded-[10px] bg-primary py-2.5 text-sm font-semibold text-white disabled:opacity-60"
              >
                {importing ? <Spinner /> : <Download size={16} />}
                {importing ? "Importing..." : "Import Selected"}
              </button>
            </div>
          )}
        </div>
      </div>
    </Dialog>
  );
}
