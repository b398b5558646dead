import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, listen } from "../native";

export interface LibraryItem {
  id: string;
  name: string;
  type: string;
  installPath?: string;
  [other: string]: unknown;
}

export interface LibraryData {
  items: LibraryItem[];
  settings: Record<string, unknown>;
}

declare module "../native/commands" {
  interface CommandResults {
    get_library: LibraryData;
  }
}

/** The whole library, reloaded after every change and on "library-changed". */
export function useLibrary() {
  const [library, setLibrary] = useState<LibraryData | null>(null);
  const [error, setError] = useState<string | null>(null);
  const alive = useRef(true);

  const reload = useCallback(() => {
    invoke("get_library")
      .then((lib) => {
        if (!alive.current) return;
        setLibrary(lib);
        setError(null);
      })
      .catch((e) => {
        console.error("Failed to load library:", e);
        if (alive.current) setError(String(e));
      });
  }, []);

  useEffect(() => {
    alive.current = true;
    reload();
    invoke("refresh_catalog")
      .then(reload)
      .catch((e) => console.error("Catalog refresh failed:", e));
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

  return { library, error, reload };
}
