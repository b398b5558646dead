// The object picture of a card: games lay it out by its shape, applications at full width.
import { useEffect, useState } from "react";
import { toLoadableSrc } from "../../platform/path";
import { ArtImage } from "./ArtImage";

/** A picture at least this much wider than high covers the card. */
export const WIDE_ASPECT = 1.6;
/** A picture still loading after this long is shown anyway, as a wide one. */
export const OBJECT_LOAD_PATIENCE_MS = 10000;

export function isCustomGameArt(candidate: string): boolean {
  return candidate.startsWith("data:") || candidate.includes("custom/games") || candidate.includes("custom\\games");
}

interface Shown {
  src: string;
  wide: boolean;
}

export function GameObjectArt({ candidates, alt }: { candidates: string[]; alt: string }) {
  const joined = candidates.join("|");
  const [state, setState] = useState<{ joined: string; index: number; shown: Shown | null }>({ joined, index: 0, shown: null });
  const current = state.joined === joined ? state : { joined, index: 0, shown: null };
  const candidate = candidates[current.index] as string | undefined;

  useEffect(() => {
    if (candidate === undefined) return;
    const index = current.index;
    // Callbacks of a superseded attempt must not act.
    let live = true;
    const src = toLoadableSrc(candidate);
    const img = new Image();
    const timer = setTimeout(() => {
      if (live) setState({ joined, index, shown: { src, wide: true } });
    }, OBJECT_LOAD_PATIENCE_MS);
    img.onload = () => {
      if (!live) return;
      clearTimeout(timer);
      const aspect = img.naturalHeight === 0 ? 1 : img.naturalWidth / img.naturalHeight;
      setState({ joined, index, shown: { src, wide: aspect >= WIDE_ASPECT } });
    };
    img.onerror = () => {
      if (!live) return;
      clearTimeout(timer);
      setState({ joined, index: index + 1, shown: null });
    };
    img.src = src;
    return () => {
      live = false;
      clearTimeout(timer);
      img.onload = null;
      img.onerror = null;
    };
    // One attempt per candidate list and index.
  }, [joined, current.index]);

  if (candidate === undefined || current.shown === null) return null;
  const layout = isCustomGameArt(candidate) ? "custom" : current.shown.wide ? "wide" : "tall";
  const imgClass =
    layout === "custom"
      ? "absolute inset-0 h-full w-full object-contain object-center"
      : layout === "wide"
        ? "absolute inset-0 h-full w-full object-cover object-bottom"
        : "absolute bottom-0 left-0 h-[78%] w-full object-contain object-bottom";
  return (
    <div data-testid="object-art" data-layout={layout} className="pointer-events-none absolute inset-0 z-10 overflow-hidden">
      <img src={current.shown.src} alt={alt} draggable={false} className={imgClass} />
    </div>
  );
}

export function AppObjectArt({ candidates, alt }: { candidates: string[]; alt: string }) {
  return (
    <div data-testid="object-art" className="pointer-events-none absolute inset-0 z-0 flex items-end justify-center overflow-hidden">
      <ArtImage candidates={candidates} alt={alt} className="h-auto w-full" />
    </div>
  );
}
