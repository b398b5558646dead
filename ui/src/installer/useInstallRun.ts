// Runs the download and the installation, one at a time, following the progress events of
// its own package only. Commands' failures end the run on their text.
import { useCallback, useEffect, useReducer, useRef } from "react";
import { errorText, invoke, listen, type Unlisten } from "../native";
import type { StoreItem } from "../store/storeItems";
import { installOptions, type DownloadProgress, type InstallChoices, type InstallProgress } from "./flowLogic";
import { needsDownload, runStep, startRun, type RunState } from "./installRun";
import type { Manifest } from "./manifest";

export interface InstallRun extends RunState {
  install: (choices: Omit<InstallChoices, "packagePath">) => Promise<void>;
  back: () => void;
}

export function useInstallRun(storeItem: StoreItem | null, packagePath: string, manifest: Manifest): InstallRun {
  const [state, dispatch] = useReducer(runStep, undefined, () => startRun(packagePath, manifest));
  const latest = useRef(state);
  latest.current = state;
  const listener = useRef<Unlisten | null>(null);
  const running = useRef(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      listener.current?.();
      listener.current = null;
    };
  }, []);

  const stopListening = () => {
    listener.current?.();
    listener.current = null;
  };

  const fail = useCallback((text: string) => {
    stopListening();
    if (alive.current) dispatch({ type: "fail", text });
  }, []);

  const install = async (choices: Omit<InstallChoices, "packagePath">) => {
    if (running.current) return;
    running.current = true;
    try {
      let { path, manifest: own } = latest.current.pkg;
      const item = needsDownload(latest.current, storeItem !== null) ? storeItem : null;
      if (item) {
        dispatch({ type: "download" });
        const stop = await listen<DownloadProgress>("download-progress", (p) => {
          if (p && p.id === item.id && alive.current) dispatch({ type: "downloadProgress", progress: p });
        });
        try {
          path = await invoke("store_download_package", { args: { id: item.id, package: item.package, sha256: item.sha256 } });
          own = await invoke("read_vdpkg_manifest", { path });
          dispatch({ type: "downloaded", path, manifest: own });
        } catch (e) {
          stop();
          fail(errorText(e));
          return;
        }
        stop();
      }
      if (!alive.current) return;
      dispatch({ type: "install" });
      listener.current = await listen<InstallProgress>("install-progress", (p) => {
        if (!p || p.id !== own.id || !alive.current) return;
        if (p.error || p.done) stopListening();
        dispatch({ type: "installProgress", progress: p });
      });
      try {
        await invoke("install_vdpkg", { opts: installOptions({ ...choices, packagePath: path }, own) });
        stopListening();
        if (alive.current) dispatch({ type: "installAnswered" });
      } catch (e) {
        fail(errorText(e));
      }
    } finally {
      running.current = false;
    }
  };

  const back = useCallback(() => dispatch({ type: "back" }), []);

  return { ...state, install, back };
}
