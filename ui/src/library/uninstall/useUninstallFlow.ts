// The uninstall of one item, from the card menu or a link: ask for the plan, show it, and act
// only on confirmation.
import { useCallback, useRef, useState } from "react";
import { invoke } from "../../native";
import type { Item, UninstallerInfo } from "../item";

export interface UninstallFlow {
  pending: { item: Item; plan: UninstallerInfo } | null;
  busy: boolean;
  /** Asks for the item's plan and shows it; a later start's answer replaces an earlier one.
   *  With `uninstallOnly` (a link) a plan without a way to uninstall shows nothing: a link
   *  never offers to hide an item. */
  start: (item: Item, options?: { uninstallOnly?: boolean }) => void;
  confirm: () => void;
  cancel: () => void;
}

const uninstalls = (plan: UninstallerInfo | null) => plan?.method === "store" || plan?.method === "uninstaller";

export function useUninstallFlow(onLibraryChanged: () => void): UninstallFlow {
  const [pending, setPending] = useState<UninstallFlow["pending"]>(null);
  const [busy, setBusy] = useState(false);
  const latest = useRef(0);

  const start = useCallback((item: Item, options?: { uninstallOnly?: boolean }) => {
    const asked = ++latest.current;
    invoke("find_uninstaller", { id: item.id }).then(
      (plan) => {
        if (asked !== latest.current || (options?.uninstallOnly && !uninstalls(plan))) return;
        setPending({ item, plan });
      },
      (e) => console.error("Find uninstaller failed:", e),
    );
  }, []);

  const confirm = () => {
    if (!pending || busy) return;
    const { item, plan } = pending;
    const hide = plan.method === "none";
    setBusy(true);
    const run = hide ? invoke("set_item_hidden", { id: item.id, hidden: true }) : invoke("uninstall_item", { id: item.id, method: plan.method, target: plan.target });
    run
      .then(
        () => {
          setPending(null);
          onLibraryChanged();
        },
        (e) => console.error(hide ? "Hide failed:" : "Uninstall failed:", e),
      )
      .finally(() => setBusy(false));
  };

  const cancel = () => {
    if (!busy) setPending(null);
  };

  return { pending, busy, start, confirm, cancel };
}
