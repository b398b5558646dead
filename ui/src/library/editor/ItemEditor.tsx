// The item editor: name, type, gradient and art of one library item, with a live card.
import { useRef, useState } from "react";
import { AppWindow, Gamepad2 } from "../../ui/icons";
import { useLanguage } from "../../i18n/LanguageContext";
import { invoke, openDialog } from "../../native";
import { Dialog, DialogHeader } from "../../ui/Dialog";
import { cardBackground, GameCard } from "../card/GameCard";
import { NEUTRAL_PLACEMENT, type Item } from "../item";
import { ArtSlot } from "./ArtSlot";
import { canSave, filesReplacedBySave, previewItem, recordToSave, valuesFromItem, type EditorValues } from "./editSession";
import { GradientColorField } from "./GradientColorField";
import { GRADIENT_PRESETS, slotsFor, type SlotName } from "./placement";

export const IMAGE_FILTER = { name: "Image", extensions: ["png", "jpg", "jpeg", "webp", "gif", "svg"] };

interface ItemEditorProps {
  /** The item's latest record; the editor fills itself from it each time it opens. */
  item: Item | null;
  open: boolean;
  onClose: () => void;
  onSaved: () => void;
}

interface Session {
  opened: Item;
  values: EditorValues;
}

function bestEffortDelete(paths: string[]): void {
  for (const path of paths) invoke("delete_asset", { path }).catch(() => {});
}

export function ItemEditor({ item, open, onClose, onSaved }: ItemEditorProps) {
  const { t } = useLanguage();
  const [session, setSession] = useState<Session | null>(null);
  // Edits as they are now: a save clicked before the last pointer moves were drawn takes them too.
  const latestSession = useRef<Session | null>(null);
  const [openedFor, setOpenedFor] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [uploading, setUploading] = useState<SlotName | null>(null);
  // Copies made by this editing, removed again unless a save keeps them.
  const uploaded = useRef<string[]>([]);
  const latestItem = useRef(item);
  latestItem.current = item;

  const openKey = open && item ? item.id : null;
  if (openKey !== openedFor) {
    setOpenedFor(openKey);
    if (openKey !== null && item) {
      latestSession.current = { opened: item, values: valuesFromItem(item) };
      setSession(latestSession.current);
      setSaving(false);
      setUploading(null);
      uploaded.current = [];
    }
  }

  const values = session?.values;
  const update = (change: (v: EditorValues) => EditorValues) => {
    const now = latestSession.current;
    if (!now) return;
    latestSession.current = { ...now, values: change(now.values) };
    setSession(latestSession.current);
  };

  const close = () => {
    bestEffortDelete(uploaded.current);
    uploaded.current = [];
    onClose();
  };

  const upload = async (slot: SlotName) => {
    const edit = latestSession.current;
    if (!edit) return;
    setUploading(slot);
    try {
      const chosen = await openDialog({ title: t.upload, filters: [IMAGE_FILTER], multiple: false });
      const source = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!source) return;
      const copy = await invoke("copy_asset", { source, itemId: edit.opened.id, assetType: slot, itemType: edit.values.type });
      uploaded.current.push(copy);
      update((v) => ({ ...v, paths: { ...v.paths, [slot]: copy }, placements: { ...v.placements, [slot]: NEUTRAL_PLACEMENT } }));
    } catch (e) {
      console.error("Upload failed:", e);
    } finally {
      setUploading(null);
    }
  };

  const save = async () => {
    const edit = latestSession.current;
    if (!edit || saving || !canSave(edit.values)) return;
    setSaving(true);
    try {
      // Written over the record as it is now, not as it was when the editor opened.
      let current = latestItem.current?.id === edit.opened.id ? latestItem.current : edit.opened;
      try {
        current = (await invoke("get_library")).items.find((i) => i.id === edit.opened.id) ?? current;
      } catch {
        // The page's copy will do.
      }
      const record = recordToSave(current, edit.opened, edit.values);
      if (record.type !== current.type) await invoke("change_item_type", { id: record.id, newType: String(record.type) });
      await invoke("upsert_item", { item: record });
      bestEffortDelete(filesReplacedBySave(current, record, uploaded.current));
      uploaded.current = [];
      onSaved();
    } catch (e) {
      console.error("Save failed:", e);
    } finally {
      setSaving(false);
    }
  };

  const isGame = values?.type !== "APP";
  const slotLabel = (s: SlotName) => (s === "logo" ? t.logo : s === "object" ? t.objectImage : t.icon);

  return (
    <Dialog open={open && session !== null} onClose={close} width={680} label={t.editItem}>
      {session && values && (
        <div data-testid="item-editor" className="flex max-h-[85vh] flex-col">
          <DialogHeader
            icon={isGame ? <Gamepad2 size={20} /> : <AppWindow size={20} />}
            title={t.editItem + ": " + session.opened.name}
            subtitle={t.preview + " · " + (isGame ? t.packTypeGame : t.packTypeApp)}
            onClose={close}
            closeLabel={t.cancel}
          />
          <div className="flex min-h-0 flex-1">
            <div className="flex w-[208px] shrink-0 flex-col items-center gap-4 border-r border-border p-5">
              <div data-testid="editor-preview" className="pointer-events-none">
                <GameCard item={previewItem(session.opened, values)} />
              </div>
              <div className="w-full">
                <div className="mb-2 text-[10px] font-bold uppercase tracking-widest text-text-muted">{t.selectType}</div>
                <div className="flex flex-col gap-1.5">
                  {(["GAME", "APP"] as const).map((type) => (
                    <button
                      key={type}
                      type="button"
                      data-testid={"editor-type-" + type}
                      data-selected={values.type === type}
                      onClick={() => update((v) => ({ ...v, type }))}
                      className={
                        "flex items-center gap-2 rounded-[10px] px-3 py-2 text-xs " +
                        (values.type === type ? "bg-primary text-white" : "border border-border text-text-secondary hover:bg-border/50")
                      }
                    >
                      {type === "GAME" ? <Gamepad2 size={14} /> : <AppWindow size={14} />}
                      {type === "GAME" ? t.packTypeGame : t.packTypeApp}
                    </button>
                  ))}
                </div>
              </div>
            </div>
            <div className="flex min-w-0 flex-1 flex-col gap-5 overflow-y-auto p-5">
              <div>
                <div className="mb-1.5 text-[10px] font-bold uppercase tracking-widest text-text-muted">{t.name}</div>
                <input
                  data-testid="editor-name"
                  value={values.name}
                  onChange={(e) => {
                    const name = e.target.value;
                    update((v) => ({ ...v, name }));
                  }}
                  className="w-full rounded-[10px] border border-border bg-background px-3 py-2 text-sm text-text outline-none focus:border-primary"
                />
              </div>
              <div>
                <div className="mb-1.5 text-[10px] font-bold uppercase tracking-widest text-text-muted">{t.chooseGradient}</div>
                <div className="mb-3 flex gap-3">
                  <GradientColorField
                    testId="editor-color1"
                    label={t.color1}
                    value={values.gradient[0]}
                    onChange={(c) => update((v) => ({ ...v, gradient: [c, v.gradient[1]] }))}
                  />
                  <GradientColorField
                    testId="editor-color2"
                    label={t.color2}
                    value={values.gradient[1]}
                    onChange={(c) => update((v) => ({ ...v, gradient: [v.gradient[0], c] }))}
                  />
                </div>
                <div className="flex flex-wrap gap-2">
                  {GRADIENT_PRESETS.map(([a, b], i) => {
                    const selected = values.gradient[0] === a && values.gradient[1] === b;
                    return (
                      <button
                        key={i}
                        type="button"
                        data-testid="gradient-preset"
                        data-selected={selected}
                        aria-label={a + " " + b}
                        onClick={() => update((v) => ({ ...v, gradient: [a, b] }))}
                        className={"h-8 w-8 rounded-[8px] transition-transform hover:scale-110 " + (selected ? "outline outline-2 outline-offset-2 outline-primary" : "")}
                        style={{ background: cardBackground([a, b]) }}
                      />
                    );
                  })}
                </div>
              </div>
              <div>
                <div className="mb-2 text-[10px] font-bold uppercase tracking-widest text-text-muted">{t.guideAddingImages}</div>
                <div className="flex flex-col gap-4">
                  {slotsFor(values.type).map((slot) => (
                    <ArtSlot
                      key={slot}
                      slot={slot}
                      label={slotLabel(slot)}
                      path={values.paths[slot]}
                      gradient={values.gradient}
                      placement={values.placements[slot]}
                      onPlacementChange={(change) => update((v) => ({ ...v, placements: { ...v.placements, [slot]: change(v.placements[slot] ?? NEUTRAL_PLACEMENT) } }))}
                      uploading={uploading === slot}
                      onUpload={() => void upload(slot)}
                      onReset={() => update((v) => ({ ...v, placements: { ...v.placements, [slot]: NEUTRAL_PLACEMENT } }))}
                      onClear={() => update((v) => ({ ...v, paths: { ...v.paths, [slot]: undefined }, placements: { ...v.placements, [slot]: undefined } }))}
                    />
                  ))}
                </div>
              </div>
            </div>
          </div>
          <div className="flex justify-end gap-2 border-t border-border px-5 py-3">
            <button type="button" data-testid="editor-cancel" onClick={close} className="rounded-[10px] px-4 py-2 text-sm text-text-secondary hover:bg-border/50">
              {t.cancel}
            </button>
            <button
              type="button"
              data-testid="editor-save"
              disabled={saving || !canSave(values)}
              onClick={() => void save()}
              className="rounded-[10px] bg-primary px-4 py-2 text-sm font-bold text-white disabled:opacity-50"
            >
              {saving ? "..." : t.save}
            </button>
          </div>
        </div>
      )}
    </Dialog>
  );
}
