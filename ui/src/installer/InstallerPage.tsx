import { useEffect, useState } from "react";
import { X } from "../ui/icons";
import { appWindow, errorText, invoke } from "../native";
import { LanguageProvider, useLanguage } from "../i18n/LanguageContext";
import { ErrorBoundary } from "../frame/ErrorBoundary";
import { afterFirstPaint } from "../frame/windowReady";
import { displayManifest, installerThemeFromSettings, type InstallerThemeName, type Manifest } from "./manifest";
import { readParams } from "../frame/urlParams";
import { onDragRegionMouseDown } from "../chrome/dragRegion";
import { InstallerFlow } from "./InstallerFlow";
import { installerTheme, type InstallerTheme } from "./installerTheme";
import type { StoreItem } from "../store/storeItems";

function InstallerTitleBar({ manifest, theme }: { manifest: Manifest; theme: InstallerTheme }) {
  const adaptive = theme.name === "adaptive";
  return (
    <div
      data-drag-region
      data-testid="installer-titlebar"
      onMouseDown={onDragRegionMouseDown}
      className={"flex h-8 shrink-0 select-none items-center pl-3 " + theme.titleBar + " " + theme.titleText}
      style={theme.titleStyle}
    >
      <span data-drag-region className="mr-2 h-2 w-2 rounded-full" style={{ background: adaptive ? manifest.gradient[0] : "var(--color-primary)" }} />
      <span data-drag-region className={"text-xs " + theme.titleText}>
        {"Install — " + manifest.name}
      </span>
      <button
        type="button"
        aria-label="Close"
        onClick={() => appWindow.close().catch((e) => console.error("Close failed:", e))}
        className="ml-auto flex h-8 w-10 items-center justify-center transition-colors duration-200 hover:bg-red-500/90 hover:text-white"
      >
        <X size={12} />
      </button>
    </div>
  );
}

function InstallerContent() {
  const { t } = useLanguage();
  const [params] = useState(() => readParams(window.location.search));
  const [pkgManifest, setPkgManifest] = useState<Manifest | null>(null);
  const [packagePath, setPackagePath] = useState("");
  const [theme, setTheme] = useState<InstallerThemeName>("standard");
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    const cancelReady = afterFirstPaint(() => {
      invoke("installer_window_ready").catch(() => {});
    });
    invoke("get_library")
      .then((lib) => alive && setTheme(installerThemeFromSettings(lib)))
      .catch(() => {});
    if (params.storeItem === null && params.vdpkg !== "") {
      invoke("read_vdpkg_manifest", { path: params.vdpkg })
        .then((m) => {
          if (!alive) return;
          setPkgManifest(m);
          setPackagePath(params.vdpkg);
        })
        .catch((e) => alive && setError(errorText(e)));
    }
    return () => {
      alive = false;
      cancelReady();
    };
  }, [params]);

  const manifest = displayManifest(pkgManifest, params.storeItem);
  const storeCover = (params.storeItem as { cover?: unknown } | null)?.cover;
  const cover = params.cover || (typeof storeCover === "string" ? storeCover : "");
  const look = installerTheme(theme, manifest);

  return (
    <div
      data-testid="installer-root"
      data-installer-theme={theme}
      className={"flex h-full w-full flex-col overflow-hidden rounded-[14px] " + (theme === "adaptive" ? "" : "bg-card text-text")}
      style={look.rootStyle}
    >
      <InstallerTitleBar manifest={manifest} theme={look} />
      <div className="min-h-0 flex-1">
        <ErrorBoundary>
          {error !== null ? (
            <div data-testid="installer-error" className={"flex h-full items-center justify-center p-6 text-center text-xs " + look.error}>
              {error}
            </div>
          ) : pkgManifest || params.storeItem !== null ? (
            <InstallerFlow manifest={manifest} packagePath={packagePath} storeItem={params.storeItem as StoreItem | null} cover={cover} theme={look} />
          ) : (
            <div className={"flex h-full items-center justify-center text-sm " + look.muted}>{t.loadingAssets}</div>
          )}
        </ErrorBoundary>
      </div>
    </div>
  );
}

export function InstallerPage() {
  return (
    <LanguageProvider>
      <InstallerContent />
    </LanguageProvider>
  );
}
