// The first screen: where to install, the disk it is on, the password, the options, and Install.
import { CheckSquare, Folder, Shield, Square } from "../../ui/icons";
import { invoke } from "../../native";
import { useLanguage } from "../../i18n/LanguageContext";
import { formatBytes, usedShare } from "../flowLogic";
import type { InstallerTheme } from "../installerTheme";
import type { Manifest } from "../manifest";
import type { InstallChoicesState } from "../useInstallChoices";
import { accentButton, accentStyle, ButtonRow, ScreenHeader, Tick } from "./parts";

interface Props {
  manifest: Manifest;
  theme: InstallerTheme;
  choices: InstallChoicesState;
  enabled: boolean;
  onInstall: () => void;
}

export function OptionsScreen({ manifest, theme, choices: c, enabled, onInstall }: Props) {
  const { t } = useLanguage();
  const disk = c.disk;
  const share = disk ? usedShare(disk) : 0;
  return (
    <>
      <div className="min-h-0 flex-1 overflow-y-auto">
        <ScreenHeader m={manifest} theme={theme} />
        <div className={"mb-1 text-xs " + theme.secondary}>{t.installLocation}</div>
        <div className="mb-3 flex gap-2">
          <input
            data-testid="install-folder"
            value={c.folder}
            onChange={(e) => c.setFolder(e.target.value)}
            className={"min-w-0 flex-1 rounded-[10px] px-3 py-2 text-xs outline-none " + theme.input}
          />
          <button type="button" aria-label={t.chooseFolder} data-testid="choose-folder" onClick={c.chooseFolder} className={"rounded-[10px] px-2.5 " + theme.secondaryButton}>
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
              value={c.password}
              onChange={(e) => c.setPassword(e.target.value)}
              className={"w-full rounded-[10px] px-3 py-2 text-xs outline-none " + theme.input}
            />
          </div>
        )}
        <div className={"mb-1 text-[10px] font-bold uppercase tracking-wider " + theme.muted}>{t.options}</div>
        <Tick label={t.createDesktopShortcut} on={c.desktop} set={c.setDesktop} testId="opt-desktop" theme={theme} />
        <Tick label={t.createStartMenuShortcut} on={c.startMenu} set={c.setStartMenu} testId="opt-startmenu" theme={theme} />
        {theme.name === "adaptive" ? (
          <Tick label={t.autoUpdate} on={c.autoUpdate} set={c.setAutoUpdate} testId="opt-autoupdate" theme={theme} />
        ) : (
          <div className={"flex items-center gap-2 py-1 text-sm " + theme.secondary}>
            <button type="button" data-testid="opt-agree" aria-pressed={c.agreed} aria-label={t.iAgree} onClick={() => c.setAgreed(!c.agreed)}>
              {c.agreed ? <CheckSquare size={16} style={{ color: theme.accentText }} /> : <Square size={16} className={theme.untickedBox} />}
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
      <ButtonRow closeLabel={t.cancel} theme={theme}>
        <button type="button" data-testid="install-button" disabled={!enabled} onClick={onInstall} className={accentButton} style={accentStyle(theme)}>
          {t.installing.replace("...", "")}
        </button>
      </ButtonRow>
    </>
  );
}
