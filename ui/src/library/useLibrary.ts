import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, listen } from "../native";
import { takeStartupRead } from "../native/startupReads";
import { FALLBACK_SETTINGS, type Item, type LibraryData } from "./item";

export type { LibraryData } from "./item";

export interface LibraryState {
  items: Item[];
  library: LibraryData | null;
  loading: boolean;
  error: string | null;
  /** True once any load has succeeded. */
  loaded: boolean;
  reload: () => void;
}

/** The whole library, reloaded after every change and on "library-changed". Later loads keep
 *  the old library on screen until their answer arrives. */
export function useLibrary(): LibraryState {
  const [library, setLibrary] = useState<LibraryData | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const alive = useRef(true);
  const everLoaded = useRef(false);

  const reload = useCallback(() => {
    if (!everLoaded.current) setLoading(true);
    setError(null);
    (takeStartupRead("get_library") ?? invoke("get_library"))
      .then((lib) => {
        if (!alive.current) return;
        everLoaded.current = true;
        setLibrary(lib);
        setLoaded(true);
      })
      .catch((e) => {
        console.error("Failed to load library:", e);
        if (!alive.current) return;
        setError(String(e));
        setLibrary({ items: [], settings: { ...FALLBACK_SETTINGS } });
      })
      .finally(() => {
        if (alive.current) setLoading(false);
      });
  }, []);

  useEffect(() => {
    alive.current = true;
    reload();
    // Started beside the first load, not after it; a failure leaves the library as it is.
    (takeStartupRead("refresh_catalog") ?? invoke("refresh_catalog")).then(reload, () => {});
    let unlisten: (() => void) | null = null;
    let gone = false;
    void listen("library-changed", reload).then((u) => {
      if (gone) u();
      else unlisten = u;
    });
    return () => {
      gone = true;
      alive.current = false;
      unlisten?.();
    };
  }, [reload]);

  return { items: library?.items ?? [], library, loading, error, loaded, reload };
}
