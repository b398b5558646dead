import { useEffect, useState } from "react";
import { invoke, listen } from "../native";

/** Links handed to the app: subscribe first, then take the ones queued before the page was ready. */
export function useDeepLinks(): string[] {
  const [links, setLinks] = useState<string[]>([]);
  useEffect(() => {
    let gone = false;
    let unlisten: (() => void) | null = null;
    const add = (more: string[]) => {
      if (!gone && more.length > 0) setLinks((prev) => [...prev, ...more]);
    };
    void listen<unknown>("deep-link", (payload) => {
      if (typeof payload === "string") add([payload]);
      else if (Array.isArray(payload)) add(payload.filter((x): x is string => typeof x === "string"));
    }).then((u) => {
      if (gone) {
        u();
        return;
      }
      unlisten = u;
      invoke("take_deep_links")
        .then((queued) => add(Array.isArray(queued) ? queued.filter((x): x is string => typeof x === "string") : []))
        .catch((e) => console.error("Failed to take deep links:", e));
    });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);
  return links;
}
