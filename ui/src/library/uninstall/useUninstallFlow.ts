// The card menu's uninstall: ask for the plan, show it, and act only on confirmation.
import { useCallback, useState } from "react";
import { invoke } from "../../native";
import type { Item, UninstallerInfo } from "../item";

export interface UninstallFlow {
  pending: { item: Item; plan: UninstallerInfo } | null;
  busy: boolean;
  start: (item: Item) => void;
  confirm: () => void;
  cancel: () => void;
}

export function useUninstallFlow(onLibraryChanged: () => void): UninstallFlow {
  const [pending, setPending] = useState<UninstallFlow["pending"]>(null);
  const [busy, setBusy] = useState(false);

  const start = useCallback((item: Item) => {
    invoke("find_uninstaller", { id: item.id }).then(
      (plan) => setPending({ item, plan }),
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
