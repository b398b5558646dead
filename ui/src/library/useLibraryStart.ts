// What this start found of the library file, asked once and again after a settings save.
import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../native";
import type { LibraryStartState } from "../native/commands";

export interface LibraryStart {
  /** Null until the first answer. */
  state: LibraryStartState | null;
  refresh: () => void;
}

// A native side that cannot say counts as one that read the file: the page then behaves as before.
const READ: LibraryStartState = { setAsidePath: null, settingsRead: true };

export function useLibraryStart(): LibraryStart {
  const [state, setState] = useState<LibraryStartState | null>(null);
  const alive = useRef(true);
  const refresh = useCallback(() => {
    invoke("library_start_state").then(
      (s) => alive.current && setState(s ?? READ),
      (e) => {
        console.error("Failed to read the library's start state:", e);
        if (alive.current) setState(READ);
      },
    );
  }, []);
  useEffect(() => {
    alive.current = true;
    refresh();
    return () => {
      alive.current = false;
    };
  }, [refresh]);
  return { state, refresh };
}

/** Whether the page may install on its own: only on settings read from the user's file or saved by the user. */
export function mayInstallOnItsOwn(autoInstallUpdates: boolean | undefined, start: LibraryStartState): boolean {
  return (autoInstallUpdates ?? true) && start.settingsRead;
}
