// One art slot of the item editor: a preview box in which the art is placed by dragging
// and the wheel, with upload, reset and delete.
import { useEffect, useRef, useState } from "react";
import { RotateCcw, Trash2, Upload } from "../../ui/icons";
import { useLanguage } from "../../i18n/LanguageContext";
import { baseName, toLoadableSrc } from "../../platform/path";
import { NEUTRAL_PLACEMENT, type ImageTransform } from "../item";
import { cardBackground } from "../card/GameCard";
import { dragPlacement, emptySlotText, previewBox, previewFactor, wheelPlacement, type DragStart, type SlotName } from "./placement";

interface ArtSlotProps {
  label: string;
  slot: SlotName;
  path: string | undefined;
  /** The item's colours: art is placed over them, as the card draws it (a white logo shows). */
  gradient: readonly [string, string];
  placement: ImageTransform | undefined;
  /** Given a function of the slot's latest placement: events can come faster than renders. */
  onPlacementChange: (change: (p: ImageTransform) => ImageTransform) => void;
  uploading: boolean;
  onUpload: () => void;
  onReset: () => void;
  onClear: () => void;
}

export function ArtSlot({ label, slot, path, gradient, placement, onPlacementChange, uploading, onUpload, onReset, onClear }: ArtSlotProps) {
  const { t } = useLanguage();
  const box = previewBox(slot);
  const factor = previewFactor(slot);
  const p = placement ?? NEUTRAL_PLACEMENT;
  const [failed, setFailed] = useState<string | null>(null);
  const [loaded, setLoaded] = useState<string | null>(null);
  const shown = path !== undefined && failed !== path;
  const boxRef = useRef<HTMLDivElement>(null);
  const drag = useRef<DragStart | null>(null);
  // The wheel listener is attached once; it reads the latest values from here.
  const latest = useRef({ shown, onPlacementChange });
  latest.current = { shown, onPlacementChange };

  useEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    // React's wheel handler is passive, so it could not keep the dialog from scrolling.
    const onWheel = (e: WheelEvent) => {
      if (!latest.current.shown) return;
      e.preventDefault();
      const deltaY = e.deltaY;
      latest.current.onPlacementChange((now) => wheelPlacement(now, deltaY));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  const own = slot === "object" ? t.noObject : slot === "icon" ? t.noIcon : t.noLogo;

  return (
    <div data-testid={"art-slot-" + slot} className="flex gap-4">
      <div
        ref={boxRef}
        data-testid={"art-preview-" + slot}
        className={"relative shrink-0 overflow-hidden rounded-[10px] border border-dashed border-primary/50 " + (shown ? "cursor-grab" : "")}
        style={{ width: box.width, height: box.height, background: shown ? cardBackground(gradient) : undefined }}
        onPointerDown={(e) => {
          if (!shown) return;
          e.preventDefault();
          e.currentTarget.setPointerCapture(e.pointerId);
          drag.current = { pointerX: e.clientX, pointerY: e.clientY, x: p.x, y: p.y };
        }}
        onPointerMove={(e) => {
          const start = drag.current;
          if (!start) return;
          const { clientX, clientY } = e;
          onPlacementChange((now) => dragPlacement(start, clientX, clientY, factor, now.scale));
        }}
        onPointerUp={(e) => {
          if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
          drag.current = null;
        }}
        onPointerCancel={(e) => {
          if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
          drag.current = null;
        }}
      >
        {path !== undefined ? (
          shown && (
            <img
              src={toLoadableSrc(path)}
              alt={label}
              draggable={false}
              onError={() => setFailed(path)}
              onLoad={() => setLoaded(path)}
              className="pointer-events-none absolute inset-0 h-full w-full select-none object-contain"
              style={{
                transform: `translate(${p.x * factor}px, ${p.y * factor}px) scale(${p.scale})`,
                transformOrigin: "center",
                visibility: loaded === path ? undefined : "hidden",
              }}
            />
          )
        ) : (
          <div className="flex h-full w-full items-center justify-center text-xs text-text-muted">{own}</div>
        )}
      </div>
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        <div className="text-sm font-bold text-text">{label}</div>
        <div data-testid={"art-file-" + slot} className="truncate text-[11px] text-text-secondary">
          {path !== undefined ? baseName(path) : emptySlotText(t.noLogo, label, own, slot)}
        </div>
        {shown && <div className="text-[11px] text-text-muted">{t.cropImage}</div>}
        <div className="mt-1 flex flex-wrap gap-1.5">
          <button
            type="button"
            data-testid={"art-upload-" + slot}
            disabled={uploading}
            onClick={onUpload}
            className="flex items-center gap-1.5 rounded-[8px] bg-primary/15 px-2.5 py-1.5 text-xs text-primary hover:bg-primary/25 disabled:opacity-60"
          >
            <Upload size={12} />
            {uploading ? "..." : t.upload}
          </button>
          {path !== undefined && (
            <>
              <button
                type="button"
                data-testid={"art-reset-" + slot}
                onClick={onReset}
                className="flex items-center gap-1.5 rounded-[8px] border border-border px-2.5 py-1.5 text-xs text-text-secondary hover:bg-border/50"
              >
                <RotateCcw size={12} />
                {t.resetToDefault}
              </button>
              <button
                type="button"
                data-testid={"art-delete-" + slot}
                onClick={onClear}
                className="flex items-center gap-1.5 rounded-[8px] px-2.5 py-1.5 text-xs text-red-500 hover:bg-red-500/10"
              >
                <Trash2 size={12} />
                {t.delete}
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
