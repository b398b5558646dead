// Where an image's walk over its candidate sources stands. Pure; no errors.

/** "loading": a source is on its way (nothing shown yet); "loaded": it is drawn; "none": every
 *  source failed, or there was none. */
export type ArtPhase = "loading" | "loaded" | "none";

export interface ArtState {
  src: string | null;
  phase: ArtPhase;
}

/**
 * The first source that has not failed, and whether it has loaded. Failures are kept by source,
 * not by position: when the list changes (the executable's icon arrives) while a failure is on
 * its way, a position would fall back onto a source already failed, whose image element then
 * never fires again and the walk would stop there.
 */
export function artState(sources: readonly string[], failed: ReadonlySet<string>, loaded: string | null): ArtState {
  const src = sources.find((s) => !failed.has(s)) ?? null;
  return { src, phase: src === null ? "none" : src === loaded ? "loaded" : "loading" };
}
