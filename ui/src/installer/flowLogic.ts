// The installer flow's rules that need no screen: folder names, byte sizes, the disk bar,
// when Install may start, the step strip and the options sent to install_vdpkg.
import { path as hostPath, safeSegment, type pathOps } from "../platform/path";
import type { InstallerThemeName, Manifest } from "./manifest";

type PathOps = ReturnType<typeof pathOps>;

export interface DiskInfo {
  drive: string;
  available: number;
  total: number;
  used: number;
}

/** The last "download-progress" of one Store download. */
export interface DownloadProgress {
  id: string;
  downloaded: number;
  total: number;
  pct: number;
  done: boolean;
  error: string | null;
}

/** An "install-progress" event; `id` names the package being installed. */
export interface InstallProgress {
  id?: string;
  step: string;
  pct: number;
  message: string;
  done: boolean;
  error: string | null;
}

declare module "../native/commands" {
  interface CommandResults {
    get_disk_info: DiskInfo;
  }
}

export function formatBytes(n: number): string {
  const k = 1024;
  if (n < k) return n + " B";
  if (n < k * k) return (n / k).toFixed(1) + " KB";
  if (n < k * k * k) return (n / (k * k)).toFixed(1) + " MB";
  return (n / (k * k * k)).toFixed(2) + " GB";
}

/** The default folder's last segment: runs of characters no folder name may hold, blanks and
 *  hyphens become one blank; a name left empty (or only dots) falls back to the id. */
export function defaultFolderName(name: string, id: string): string | null {
  const cleaned = (name || id).replace(/[<>:"/\\|?*\s-]+/g, " ").trim();
  return safeSegment(cleaned) ?? safeSegment(id);
}

/** Where a package installs unless the user says otherwise; empty when there is no place. */
export function defaultInstallFolder(customDir: string | null, m: Pick<Manifest, "name" | "id">, p: PathOps = hostPath()): string {
  const name = defaultFolderName(m.name, m.id);
  if (name === null) return "";
  if (customDir === null) {
    const root = p.fallbackInstallRoot();
    return root === null ? "" : p.joinPath(root, name);
  }
  return p.defaultInstallFolder(customDir, name) ?? "";
}

/** A folder picked in the dialog, with the package's own folder inside it. The name keeps its
 *  colons and hyphens but can never climb out of the picked folder. */
export function chosenInstallFolder(dir: string, m: Pick<Manifest, "name" | "id">, p: PathOps = hostPath()): string {
  const name = safeSegment(m.name || m.id) ?? safeSegment(m.id);
  return name === null ? dir : p.joinPath(dir, name);
}

export function launchPath(folder: string, executable: string, p: PathOps = hostPath()): string {
  return p.joinPath(folder.trim(), executable);
}

/** Percentage of the disk in use, for the bar. */
export function usedShare(d: Pick<DiskInfo, "total" | "available">): number {
  if (d.total <= 0) return 0;
  return Math.min(100, (Math.max(0, d.total - d.available) / d.total) * 100);
}

export interface InstallGate {
  folder: string;
  needsPassword: boolean;
  password: string;
  theme: InstallerThemeName;
  agreed: boolean;
}

export function canInstall(g: InstallGate): boolean {
  return g.folder.trim() !== "" && (!g.needsPassword || g.password !== "") && (g.theme !== "standard" || g.agreed);
}

export const STEP_LABELS: Record<string, string> = {
  preparing: "Preparing...",
  extracting: "Extracting files...",
  pre_install: "Running pre-install script...",
  shortcuts: "Creating shortcuts...",
  post_install: "Running post-install script...",
  registering: "Registering in library...",
  done: "Complete!",
};

export const STEP_ORDER = ["preparing", "pre_install", "extracting", "shortcuts", "post_install", "registering", "done"] as const;

/** The label of the installing screen and the message under it (null when there is none). */
export function stepText(p: InstallProgress | null, loading: string): { label: string; detail: string | null } {
  if (!p) return { label: loading, detail: null };
  const label = STEP_LABELS[p.step] ?? p.message;
  return { label, detail: p.message !== "" && p.message !== label ? p.message : null };
}

/** Which of the seven segments of the step strip are lit. */
export function litSteps(p: InstallProgress | null): boolean[] {
  return STEP_ORDER.map((step, i) => p !== null && (p.step === step || p.pct >= i / (STEP_ORDER.length - 1)));
}

/** A progress fraction as a whole percentage; the bar never runs past its end. */
export function percent(pct: number | undefined): number {
  return Math.round(Math.min(1, Math.max(0, pct ?? 0)) * 100);
}

export interface InstallChoices {
  packagePath: string;
  folder: string;
  desktop: boolean;
  startMenu: boolean;
  password: string;
  autoUpdate: boolean;
}

/** install_vdpkg's options, keys in order; the password only for a package that has one. */
export function installOptions(c: InstallChoices, packageManifest: Pick<Manifest, "passwordHash">): Record<string, unknown> {
  return {
    vdpkgPath: c.packagePath,
    // The folder as checked: a trailing blank would name another folder on Linux.
    installPath: c.folder.trim(),
    shortcutsDesktop: c.desktop,
    shortcutsStartMenu: c.startMenu,
    ...(packageManifest.passwordHash ? { password: c.password } : {}),
    autoUpdate: c.autoUpdate,
  };
}
