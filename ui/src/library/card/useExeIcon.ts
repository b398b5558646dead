// The icon taken from an item's executable: asked once per item and path for the life of
// the page, shared by every card of that item; a failure counts as no icon and is not retried.
import { useEffect, useState } from "react";
import { invoke } from "../../native";

const requests = new Map<string, Promise<string | null>>();

interface ExeItem {
  id: string;
  type: string;
  installPath: string;
  source?: string;
}

export function exeIconKey(item: ExeItem): string | null {
  const eligible = (item.type === "GAME" || item.type === "APP") && item.installPath !== "" && item.source !== "store";
  return eligible ? item.id + ":" + item.installPath : null;
}

function request(key: string, item: ExeItem): Promise<string | null> {
  let pending = requests.get(key);
  if (!pending) {
    pending = invoke("extract_exe_icon", { id: item.id, exePath: item.installPath }).then(
      (path) => (typeof path === "string" && path !== "" ? path : null),
      () => null,
    );
    // Stored before it settles, so cards drawn meanwhile share it.
    requests.set(key, pending);
  }
  return pending;
}

export function useExeIcon(item: ExeItem): string | null {
  const key = exeIconKey(item);
  const [settled, setSettled] = useState<{ key: string; path: string | null } | null>(null);
  useEffect(() => {
    if (key === null) return;
    let live = true;
    void request(key, item).then((path) => {
      if (live) setSettled({ key, path });
    });
    return () => {
      live = false;
    };
    // The key holds everything the request depends on.
  }, [key]);
  return settled !== null && settled.key === key ? settled.path : null;
}

/** Forgets every request (unit tests only; the page never clears the table). */
export function resetExeIconsForTests(): void {
  requests.clear();
}
