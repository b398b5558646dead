// Parts of the page that the first view does not show (dialogs, menus) are evaluated
// the first time they are wanted, not at start: their code and the animation library
// they use then cost nothing until then.
import { useEffect, useState, type ReactNode } from "react";

export interface LazyPart<M> {
  load(): Promise<M>;
  loaded(): M | null;
}

export function lazyPart<M>(importer: () => Promise<M>): LazyPart<M> {
  let module: M | null = null;
  let loading: Promise<M> | null = null;
  return {
    load: () => (loading ??= importer().then((m) => (module = m))),
    loaded: () => module,
  };
}

/**
 * Draws `render` once the part is loaded; it is loaded when `wanted` first turns true, and
 * stays drawn afterwards so that a closing animation can finish.
 */
export function LazyPartView<M>({ part, wanted, render }: { part: LazyPart<M>; wanted: boolean; render: (m: M) => ReactNode }) {
  const [, setLoaded] = useState(false);
  useEffect(() => {
    if (wanted && !part.loaded()) void part.load().then(() => setLoaded(true));
  }, [wanted, part]);
  const m = part.loaded();
  return m ? <>{render(m)}</> : null;
}
