// Images that walk an ordered list of candidate sources until one loads.
import { useCallback, useState, type CSSProperties, type ReactNode } from "react";
import { toLoadableSrc } from "../../platform/path";
import type { ImageTransform } from "../item";

/**
 * The first candidate that has not failed for this image. Failures are kept by source, not
 * by position: when the list changes (the executable's icon arrives) while a failure is on
 * its way, a position would fall back onto a source already failed, whose image element then
 * never fires again and the walk would stop there.
 */
export function useCandidateIndex(candidates: string[]): [number, (failedSrc: string) => void] {
  const [failed, setFailed] = useState<ReadonlySet<string>>(() => new Set());
  let index = 0;
  while (index < candidates.length && failed.has(toLoadableSrc(candidates[index]))) index++;
  const next = useCallback((failedSrc: string) => setFailed((prev) => (prev.has(failedSrc) ? prev : new Set(prev).add(failedSrc))), []);
  return [index, next];
}

interface ArtImageProps {
  candidates: string[];
  alt: string;
  className?: string;
  style?: CSSProperties;
  fallback?: ReactNode;
}

export function ArtImage({ candidates, alt, className, style, fallback }: ArtImageProps) {
  const [index, next] = useCandidateIndex(candidates);
  const [loaded, setLoaded] = useState<string | null>(null);
  if (index >= candidates.length) return <>{fallback ?? null}</>;
  const src = toLoadableSrc(candidates[index]);
  // Hidden until it has loaded: a web view draws a broken-image box for a source still on its way.
  // Not draggable: the browser's own image drag would take the pointer from the grid's reordering.
  return (
    <img
      src={src}
      alt={alt}
      className={className}
      style={loaded === src ? style : { ...style, visibility: "hidden" }}
      draggable={false}
      onLoad={() => setLoaded(src)}
      onError={() => next(src)}
    />
  );
}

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
  return (
    <ArtImage
      candidates={candidates}
      alt={alt}
      className={className ?? "pointer-events-none absolute inset-0 h-full w-full object-contain"}
      style={placementStyle(transform)}
      fallback={fallback}
    />
  );
}
