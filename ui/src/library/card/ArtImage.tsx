// Images that walk an ordered list of candidate sources until one loads.
import { useCallback, useState, type CSSProperties, type ReactNode } from "react";
import { toLoadableSrc } from "../../platform/path";
import type { ImageTransform } from "../item";
import { artState, type ArtState } from "./artState";

export interface Art extends ArtState {
  onLoad: () => void;
  onError: () => void;
}

/** The walk over `candidates`: the source to draw, whether it has loaded, and its image's handlers. */
export function useArt(candidates: string[]): Art {
  const [failed, setFailed] = useState<ReadonlySet<string>>(() => new Set());
  const [loaded, setLoaded] = useState<string | null>(null);
  const state = artState(candidates.map(toLoadableSrc), failed, loaded);
  const { src } = state;
  const onLoad = useCallback(() => setLoaded(src), [src]);
  const onError = useCallback(() => {
    if (src !== null) setFailed((prev) => (prev.has(src) ? prev : new Set(prev).add(src)));
  }, [src]);
  return { ...state, onLoad, onError };
}

interface ArtImgProps {
  art: Art;
  alt: string;
  className?: string;
  style?: CSSProperties;
}

/** The image of a walk, or nothing once every source failed. Hidden until it has loaded: a web
 *  view draws a broken-image box for a source still on its way. Not draggable: the browser's own
 *  image drag would take the pointer from the grid's reordering. */
export function ArtImg({ art, alt, className, style }: ArtImgProps) {
  if (art.src === null) return null;
  return (
    <img
      src={art.src}
      alt={alt}
      className={className}
      style={art.phase === "loaded" ? style : { ...style, visibility: "hidden" }}
      draggable={false}
      onLoad={art.onLoad}
      onError={art.onError}
    />
  );
}

interface ArtImageProps {
  candidates: string[];
  alt: string;
  className?: string;
  style?: CSSProperties;
  fallback?: ReactNode;
}

export function ArtImage({ candidates, alt, className, style, fallback }: ArtImageProps) {
  const art = useArt(candidates);
  if (art.phase === "none") return <>{fallback ?? null}</>;
  return <ArtImg art={art} alt={alt} className={className} style={style} />;
}

/** A placed picture's default layout: fitted inside its container, ignoring the pointer. */
export const PLACED_CLASS = "pointer-events-none absolute inset-0 h-full w-full object-contain";

export function placementStyle(t: ImageTransform): CSSProperties {
  return { transform: `translate(${t.x}px, ${t.y}px) scale(${t.scale})`, transformOrigin: "center" };
}

interface PlacedArtImageProps {
  candidates: string[];
  alt: string;
  transform: ImageTransform;
  className?: string;
  fallback?: ReactNode;
}

export function PlacedArtImage({ candidates, alt, transform, className, fallback }: PlacedArtImageProps) {
  return <ArtImage candidates={candidates} alt={alt} className={className ?? PLACED_CLASS} style={placementStyle(transform)} fallback={fallback} />;
}
