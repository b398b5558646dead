import { useEffect, useRef } from "react";
import { invoke, listen } from "../native";

/** Hands every link to `onLink` in order: subscribe first, then take the ones queued before the
 *  page was ready, so none is lost or seen twice. A failure to take them is ignored. */
export function useDeepLinks(onLink: (url: string) => void): void {
  const handler = useRef(onLink);
  handler.current = onLink;
  useEffect(() => {
    let gone = false;
    let unlisten: (() => void) | null = null;
    const give = (url: unknown) => {
      if (!gone && typeof url === "string") handler.current(url);
    };
    void listen<unknown>("deep-link", give).then((u) => {
      if (gone) {
        u();
        return;
      }
      unlisten = u;
      invoke("take_deep_links")
        .then((queued) => {
          if (Array.isArray(queued)) queued.forEach(give);
        })
        .catch(() => {});
    });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);
}
