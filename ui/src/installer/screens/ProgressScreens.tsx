// The screens shown while the run works: the Store download, then the installation's steps.
import { useLanguage } from "../../i18n/LanguageContext";
import type { StoreItem } from "../../store/storeItems";
import { formatBytes, litSteps, percent, stepText, type DownloadProgress, type InstallProgress } from "../flowLogic";
import type { InstallerTheme } from "../installerTheme";
import type { Manifest } from "../manifest";
import { ProgressBar, ProgressRow, ScreenHeader } from "./parts";

export function DownloadingScreen({ item, download, theme }: { item: StoreItem; download: DownloadProgress | null; theme: InstallerTheme }) {
  const { t } = useLanguage();
  const pct = percent(download?.pct);
  return (
    <div data-testid="downloading-screen" className="flex flex-1 flex-col">
      <ScreenHeader m={item} theme={theme} />
      <ProgressRow label={t.downloading} pct={pct} theme={theme} />
      <div className="mt-2">
        <ProgressBar pct={pct} theme={theme} />
      </div>
      <div data-testid="download-bytes" className={"mt-2 text-xs " + theme.muted}>
        {download && download.total > 0 ? formatBytes(download.downloaded) + " / " + formatBytes(download.total) : item.size}
      </div>
    </div>
  );
}

export function InstallingScreen({ manifest, progress, theme }: { manifest: Manifest; progress: InstallProgress | null; theme: InstallerTheme }) {
  const { t } = useLanguage();
  const pct = percent(progress?.pct);
  const { label, detail } = stepText(progress, t.loading);
  return (
    <div data-testid="installing-screen" className="flex flex-1 flex-col">
      <ScreenHeader m={manifest} theme={theme} />
      <ProgressRow label={label} pct={pct} theme={theme} />
      {detail !== null && (
        <div data-testid="install-message" className={"mt-1 truncate text-xs " + theme.muted}>
          {detail}
        </div>
      )}
      <div className="mt-2">
        <ProgressBar pct={pct} theme={theme} />
      </div>
      <div data-testid="step-strip" className="mt-3 grid grid-cols-7 gap-1">
        {litSteps(progress).map((on, i) => (
          <div key={i} data-lit={on ? "true" : "false"} className={"h-1 rounded-full " + (on ? "" : theme.track)} style={on ? { background: theme.accent } : undefined} />
        ))}
      </div>
    </div>
  );
}
