// The install run's states: the options, the download (a Store item without its package
// yet), the installation, and done or the error, whose Back returns to the options.
import type { DownloadProgress, InstallProgress } from "./flowLogic";
import type { Manifest } from "./manifest";

export type Stage = "options" | "downloading" | "installing" | "done" | "error";

export interface RunState {
  stage: Stage;
  download: DownloadProgress | null;
  progress: InstallProgress | null;
  error: string;
  /** The package to install; kept across a retry, so a finished download is not repeated. */
  pkg: { path: string; manifest: Manifest };
}

export type RunEvent =
  | { type: "download" }
  | { type: "downloadProgress"; progress: DownloadProgress }
  | { type: "downloaded"; path: string; manifest: Manifest }
  | { type: "install" }
  | { type: "installProgress"; progress: InstallProgress }
  | { type: "installAnswered" }
  | { type: "fail"; text: string }
  | { type: "back" };

export function startRun(path: string, manifest: Manifest): RunState {
  return { stage: "options", download: null, progress: null, error: "", pkg: { path, manifest } };
}

export function runStep(s: RunState, e: RunEvent): RunState {
  switch (e.type) {
    case "download":
      return { ...s, stage: "downloading", download: null };
    case "downloadProgress":
      return s.stage === "downloading" ? { ...s, download: e.progress } : s;
    case "downloaded":
      return { ...s, pkg: { path: e.path, manifest: e.manifest } };
    case "install":
      return { ...s, stage: "installing", progress: null };
    case "installProgress": {
      if (s.stage !== "installing") return s;
      const p = e.progress;
      if (p.error) return { ...s, progress: p, stage: "error", error: p.error };
      return { ...s, progress: p, stage: p.done ? "done" : s.stage };
    }
    case "installAnswered":
      // The "done" event normally came first; the answer ends the screen even without it.
      return s.stage === "installing" ? { ...s, stage: "done" } : s;
    case "fail":
      // The command's own text replaces an event's: it says more.
      return { ...s, stage: "error", error: e.text };
    case "back":
      return s.stage === "error" ? { ...s, stage: "options" } : s;
  }
}

/** A Store item is downloaded first, unless an earlier try already did. */
export function needsDownload(s: RunState, fromStore: boolean): boolean {
  return fromStore && s.pkg.path === "";
}
