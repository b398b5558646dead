// The installer window's screens: options, download (Store items), installation, done or
// error, beside the picture panel. The run (useInstallRun) waits for one command at a time
// and follows the progress events of its own package only.
import type { ReactNode } from "react";
import { invoke } from "../native";
import type { StoreItem } from "../store/storeItems";
import { canInstall, launchPath } from "./flowLogic";
import type { InstallerTheme } from "./installerTheme";
import type { Manifest } from "./manifest";
import { PicturePanel } from "./PicturePanel";
import { DoneScreen, ErrorScreen } from "./screens/EndScreens";
import { OptionsScreen } from "./screens/OptionsScreen";
import { closeWindow } from "./screens/parts";
import { DownloadingScreen, InstallingScreen } from "./screens/ProgressScreens";
import { useInstallChoices } from "./useInstallChoices";
import { useInstallRun } from "./useInstallRun";

interface Props {
  manifest: Manifest;
  packagePath: string;
  storeItem: StoreItem | null;
  cover: string;
  theme: InstallerTheme;
}

export function InstallerFlow({ manifest, packagePath, storeItem, cover, theme }: Props) {
  const choices = useInstallChoices(manifest);
  const run = useInstallRun(storeItem, packagePath, manifest);
  const { folder, desktop, startMenu, password, autoUpdate } = choices;
  const own = run.pkg.manifest;

  const launch = () => {
    invoke("launch_app", { args: { path: launchPath(folder, own.executable), args: [] } }).catch(() => {});
    closeWindow();
  };

  let screen: ReactNode;
  if (run.stage === "options") {
    const enabled = canInstall({ folder, needsPassword: !!manifest.passwordHash, password, theme: theme.name, agreed: choices.agreed });
    const install = () => void run.install({ folder, desktop, startMenu, password, autoUpdate });
    screen = <OptionsScreen manifest={manifest} theme={theme} choices={choices} enabled={enabled} onInstall={install} />;
  } else if (run.stage === "downloading") {
    screen = <DownloadingScreen item={storeItem!} download={run.download} theme={theme} />;
  } else if (run.stage === "installing") {
    screen = <InstallingScreen manifest={own} progress={run.progress} theme={theme} />;
  } else if (run.stage === "done") {
    screen = <DoneScreen manifest={own} folder={folder} onLaunch={launch} theme={theme} />;
  } else {
    screen = <ErrorScreen error={run.error} onBack={run.back} theme={theme} />;
  }

  return (
    <div data-testid="installer-flow" data-stage={run.stage} className="flex h-full min-h-0">
      <div className={"flex w-[340px] shrink-0 flex-col border-r p-5 " + theme.divider}>{screen}</div>
      <PicturePanel manifest={own} cover={cover} theme={theme} />
    </div>
  );
}
