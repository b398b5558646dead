// A section's stored card order, following its key: a new key reads its own order while
// rendering, so the first paint after a collection switch already shows it.
import { useMemo, useState } from "react";
import { loadGridOrder, saveGridOrder } from "../../prefs/gridOrder";

export function useGridOrder(key: string): [string[], (ids: string[]) => void] {
  const stored = useMemo(() => loadGridOrder(key), [key]);
  const [changed, setChanged] = useState<{ key: string; ids: string[] } | null>(null);
  const order = changed !== null && changed.key === key ? changed.ids : stored;
  const save = (ids: string[]) => {
    setChanged({ key, ids });
    saveGridOrder(key, ids);
  };
  return [order, save];
}
