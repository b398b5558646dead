// The installer window's screens: options, download (Store items), installation, done or
// error, beside the picture panel. The page waits for one command at a time and follows
// the progress events of its own package only.
import { useCallback, useEffect, useRef, useState } from "react";
import { AlertCircle, Check, CheckSquare, Folder, Loader2, Play, Shield, Square } from "../ui/icons";
import { appWindow, errorText, invoke, listen, openDialog, type Unlisten } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import type { Manifest } from "./manifest";
import type { StoreItem } from "../store/storeItems";
import {
  canInstall,
  chosenInstallFolder,
  defaultInstallFolder,
  formatBytes,
  installOptions,
  launchPath,
  litSteps,
  percent,
  stepText,
  usedShare,
  type DiskInfo,
  type DownloadProgress,
  type InstallProgress,
} from "./flowLogic";
import type { InstallerTheme } from "./installerTheme";
import { PicturePanel } from "./PicturePanel";

export type Stage = "options" | "downloading" | "installing" | "done" | "error";

interface Props {
  manifest: Manifest;
  packagePath: string;
  storeItem: StoreItem | null;
  cover: string;
  theme: InstallerTheme;
}

const DISK_PAUSE_MS = 300;

function closeWindow() {
  appWindow.close().catch((e) => console.error("Close failed:", e));
}

export function InstallerFlow({ manifest, packagePath: inputPath, storeItem, cover, theme }: Props) {
  const { t } = useLanguage();
  const [stage, setStage] = useState<Stage>("options");
  const [folder, setFolder] = useState("");
  const [desktop, setDesktop] = useState(manifest.shortcuts.desktop);
  const [startMenu, setStartMenu] = useState(manifest.shortcuts.startMenu);
  const [autoUpdate, setAutoUpdate] = useState(true);
  const [agreed, setAgreed] = useState(false);
  const [password, setPassword] = useState("");
  const [download, setDownload] = useState<DownloadProgress | null>(null);
  const [progress, setProgress] = useState<InstallProgress | null>(null);
  const [error, setError] = useState("");
  const [disk, setDisk] = useState<DiskInfo | null>(null);
  // Kept across a retry: a package already downloaded is installed without a second download.
  const pkg = useRef({ path: inputPath, manifest });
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

  // The default folder follows the package's id and name.
  useEffect(() => {
    let live = true;
    invoke("get_custom_dir").then(
      (dir) => live && setFolder(defaultInstallFolder(dir, manifest)),
      () => live && setFolder(defaultInstallFolder(null, manifest)),
    );
    return () => {
      live = false;
    };
  }, [manifest.id, manifest.name]);

  // The disk panel asks once per pause in typing and keeps its last answer on a failure.
  useEffect(() => {
    const target = folder.trim();
    if (target === "") return;
    let live = true;
    const timer = setTimeout(() => {
      invoke("get_disk_info", { path: target }).then(
        (d) => live && setDisk(d),
        () => {},
      );
    }, DISK_PAUSE_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [folder]);

  const fail = useCallback((text: string) => {
    listener.current?.();
    listener.current = null;
    if (!alive.current) return;
    setError(text);
    setStage("error");
  }, []);

  const install = async () => {
    if (running.current) return;
    running.current = true;
    try {
      if (storeItem && pkg.current.path === "") {
        setStage("downloading");
        setDownload(null);
        const stop = await listen<DownloadProgress>("download-progress", (p) => {
          if (p && p.id === storeItem.id && alive.current) setDownload(p);
        });
        try {
          const path = await invoke("store_download_package", { args: { id: storeItem.id, package: storeItem.package, sha256: storeItem.sha256 } });
          const own = await invoke("read_vdpkg_manifest", { path });
          pkg.current = { path, manifest: own };
        } catch (e) {
          stop();
          fail(errorText(e));
          return;
        }
        stop();
      }
      if (!alive.current) return;
      const { path, manifest: own } = pkg.current;
      setStage("installing");
      setProgress(null);
      listener.current = await listen<InstallProgress>("install-progress", (p) => {
        if (!p || p.id !== own.id || !alive.current) return;
        setProgress(p);
        if (p.error) fail(p.error);
        else if (p.done) {
          listener.current?.();
          listener.current = null;
          setStage("done");
        }
      });
      try {
        await invoke("install_vdpkg", { opts: installOptions({ packagePath: path, folder, desktop, startMenu, password, autoUpdate }, own) });
        // The "done" event normally came first; the answer ends the screen even without it.
        listener.current?.();
        listener.current = null;
        if (alive.current) setStage((s) => (s === "installing" ? "done" : s));
      } catch (e) {
        fail(errorText(e));
      }
    } finally {
      running.current = false;
    }
  };

  const chooseFolder = async () => {
    try {
      const picked = await openDialog({ title: t.chooseFolder, directory: true });
      if (typeof picked === "string" && picked !== "") setFolder(chosenInstallFolder(picked, manifest));
    } catch (e) {
      console.error("Folder dialog failed:", e);
    }
  };

  const launch = () => {
    const exe = pkg.current.manifest.executable;
    invoke("launch_app", { args: { path: launchPath(folder, exe), args: [] } }).catch(() => {});
    closeWindow();
  };

  const header = (m: { type: string; version: string; name: string }) => (
    <div className="mb-4">
      <div className={"text-[10px] font-bold uppercase tracking-widest " + theme.muted}>
        {(m.type === "GAME" ? t.installGame : t.installApp) + " v" + m.version}
      </div>
      <div data-testid="installer-name" className={"truncate text-xl font-black " + theme.text}>
        {m.name}
      </div>
      <div className={"text-sm " + theme.secondary}>{t.chooseYourPreferences}</div>
    </div>
  );

  const bar = (pct: number, height: string) => (
    <div className={"w-full overflow-hidden rounded-full " + height + " " + theme.track}>
      <div data-testid="progress-fill" className="h-full rounded-full transition-[width] duration-300" style={{ width: pct + "%", background: theme.accent }} />
    </div>
  );

  // The spinner, the step or stage text and the percentage above a progress bar.
  const progressRow = (label: string, pct: number) => (
    <div className="mt-6 flex items-center gap-2">
      <Loader2 size={16} className="animate-spin" style={{ color: theme.accent }} />
      <span data-testid="progress-label" className={"flex-1 text-sm " + theme.text}>
        {label}
      </span>
      <span data-testid="progress-percent" className="text-sm font-bold tabular-nums" style={{ color: theme.accent }}>
        {pct + "%"}
      </span>
    </div>
  );

  const tick = (label: string, on: boolean, set: (v: boolean) => void, testId: string) => (
    <button type="button" data-testid={testId} aria-pressed={on} onClick={() => set(!on)} className={"flex items-center gap-2 py-1 text-left text-sm " + theme.secondary}>
      {on ? <CheckSquare size={16} style={{ color: theme.accent }} /> : <Square size={16} className={theme.untickedBox} />}
      <span>{label}</span>
    </button>
  );

  const secondaryButton = "flex-1 rounded-[10px] px-3 py-2 text-sm " + theme.secondaryButton;
  const accentButton = "flex flex-1 items-center justify-center gap-2 whitespace-nowrap rounded-[10px] px-3 py-2 text-sm text-white disabled:opacity-50";
  // A screen's buttons: one that closes the window, and the screen's own action in the accent colour.
  const buttonRow = (closeLabel: string, action: React.ReactNode) => (
    <div className="mt-4 flex gap-3">
      <button type="button" onClick={closeWindow} className={secondaryButton}>
        {closeLabel}
      </button>
      {action}
    </div>
  );
  const accentStyle = { background: theme.accent };

  const enabled = canInstall({ folder, needsPassword: !!manifest.passwordHash, password, theme: theme.name, agreed });

  let screen: React.ReactNode;
  if (stage === "options") {
    const share = disk ? usedShare(disk) : 0;
    screen = (
      <>
        <div className="min-h-0 flex-1 overflow-y-auto">
          {header(manifest)}
          <div className={"mb-1 text-xs " + theme.secondary}>{t.installLocation}</div>
          <div className="mb-3 flex gap-2">
            <input
              data-testid="install-folder"
              value={folder}
              onChange={(e) => setFolder(e.target.value)}
              className={"min-w-0 flex-1 rounded-[10px] px-3 py-2 text-xs outline-none " + theme.input}
            />
            <button type="button" aria-label={t.chooseFolder} data-testid="choose-folder" onClick={chooseFolder} className={"rounded-[10px] px-2.5 " + theme.secondaryButton}>
              <Folder size={16} />
            </button>
          </div>
          {disk && (
            <div data-testid="disk-panel" className={"mb-3 rounded-[10px] p-3 " + theme.panel}>
              <div className={"mb-2 flex justify-between text-xs " + theme.text}>
                <span>{disk.drive + " " + t.localDisk}</span>
                <span>{formatBytes(manifest.size) + " " + t.requiredSpace.toLowerCase()}</span>
              </div>
              <div className={"h-1.5 w-full overflow-hidden rounded-full " + theme.track}>
                <div className="h-full rounded-full" style={{ width: share + "%", background: theme.accent }} />
              </div>
              <div className={"mt-1.5 flex justify-between text-[11px] " + theme.muted}>
                <span>{formatBytes(disk.available) + " " + t.diskAvailable}</span>
                <span>{formatBytes(disk.total) + " " + t.diskTotal}</span>
              </div>
            </div>
          )}
          {manifest.passwordHash && (
            <div className="mb-3">
              <label htmlFor="install-password" className={"mb-1 flex items-center gap-1.5 text-xs " + theme.secondary}>
                <Shield size={12} />
                {t.enterPassword}
              </label>
              <input
                id="install-password"
                type="password"
                placeholder="••••••••"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                className={"w-full rounded-[10px] px-3 py-2 text-xs outline-none " + theme.input}
              />
            </div>
          )}
          <div className={"mb-1 text-[10px] font-bold uppercase tracking-wider " + theme.muted}>{t.options}</div>
          {tick(t.createDesktopShortcut, desktop, setDesktop, "opt-desktop")}
          {tick(t.createStartMenuShortcut, startMenu, setStartMenu, "opt-startmenu")}
          {theme.name === "adaptive" ? (
            tick(t.autoUpdate, autoUpdate, setAutoUpdate, "opt-autoupdate")
          ) : (
            <div className={"flex items-center gap-2 py-1 text-sm " + theme.secondary}>
              <button type="button" data-testid="opt-agree" aria-pressed={agreed} aria-label={t.iAgree} onClick={() => setAgreed(!agreed)}>
                {agreed ? <CheckSquare size={16} style={{ color: theme.accent }} /> : <Square size={16} className={theme.untickedBox} />}
              </button>
              <span>
                {t.iAgree}{" "}
                <button type="button" data-testid="eula-link" onClick={() => void invoke("open_eula").catch(() => {})} className={theme.link}>
                  {t.iAgreeTerms}
                </button>
              </span>
            </div>
          )}
        </div>
        {buttonRow(
          t.cancel,
          <button type="button" data-testid="install-button" disabled={!enabled} onClick={() => void install()} className={accentButton} style={accentStyle}>
            {t.installing.replace("...", "")}
          </button>,
        )}
      </>
    );
  } else if (stage === "downloading") {
    const pct = percent(download?.pct);
    const item = storeItem!;
    screen = (
      <div data-testid="downloading-screen" className="flex flex-1 flex-col">
        {header(item)}
        {progressRow(t.downloading, pct)}
        <div className="mt-2">{bar(pct, "h-2")}</div>
        <div data-testid="download-bytes" className={"mt-2 text-xs " + theme.muted}>
          {download && download.total > 0 ? formatBytes(download.downloaded) + " / " + formatBytes(download.total) : item.size}
        </div>
      </div>
    );
  } else if (stage === "installing") {
    const pct = percent(progress?.pct);
    const { label, detail } = stepText(progress, t.loading);
    const lit = litSteps(progress);
    screen = (
      <div data-testid="installing-screen" className="flex flex-1 flex-col">
        {header(pkg.current.manifest)}
        {progressRow(label, pct)}
        {detail !== null && (
          <div data-testid="install-message" className={"mt-1 truncate text-xs " + theme.muted}>
            {detail}
          </div>
        )}
        <div className="mt-2">{bar(pct, "h-2")}</div>
        <div data-testid="step-strip" className="mt-3 grid grid-cols-7 gap-1">
          {lit.map((on, i) => (
            <div key={i} data-lit={on ? "true" : "false"} className={"h-1 rounded-full " + (on ? "" : theme.track)} style={on ? { background: theme.accent } : undefined} />
          ))}
        </div>
      </div>
    );
  } else if (stage === "done") {
    const own = pkg.current.manifest;
    screen = (
      <div data-testid="done-screen" className="flex flex-1 flex-col justify-between">
        <div className="mt-8 flex items-center gap-3">
          <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-[12px] bg-green-500/15 text-green-500">
            <Check size={20} />
          </div>
          <div className="min-w-0">
            <div className={"font-bold " + theme.text}>{t.installComplete}</div>
            <div data-testid="done-folder" className={"truncate text-xs " + theme.muted}>
              {folder.trim()}
            </div>
          </div>
        </div>
        {buttonRow(
          t.packClose,
          own.executable !== "" && (
            <button type="button" data-testid="launch-button" onClick={launch} className={accentButton} style={accentStyle}>
              <Play size={14} />
              {own.type === "GAME" ? t.launchGame : t.launchApp}
            </button>
          ),
        )}
      </div>
    );
  } else {
    screen = (
      <div data-testid="error-screen" className="flex flex-1 flex-col justify-between">
        <div role="alert" className="mt-8 flex items-start gap-2 rounded-[10px] bg-red-500/10 p-3 text-sm text-red-500">
          <AlertCircle size={16} className="mt-0.5 shrink-0" />
          <span data-testid="error-text" className="break-words">
            {error}
          </span>
        </div>
        {buttonRow(
          t.cancel,
          <button type="button" data-testid="back-button" onClick={() => setStage("options")} className={accentButton} style={accentStyle}>
            {t.packBack}
          </button>,
        )}
      </div>
    );
  }

  return (
    <div data-testid="installer-flow" data-stage={stage} className="flex h-full min-h-0">
      <div className={"flex w-[340px] shrink-0 flex-col border-r p-5 " + theme.divider}>{screen}</div>
      <PicturePanel manifest={pkg.current.manifest} cover={cover} theme={theme} />
    </div>
  );
}
