// The options screen's choices: the folder (a default that follows the package's id and
// name, or a pick), shortcuts, updates, the agreement and the password, and the disk the
// folder is on.
import { useEffect, useState } from "react";
import { invoke, openDialog } from "../native";
import { useLanguage } from "../i18n/LanguageContext";
import { chosenInstallFolder, defaultInstallFolder, type DiskInfo } from "./flowLogic";
import type { Manifest } from "./manifest";

const DISK_PAUSE_MS = 300;

export function useInstallChoices(manifest: Manifest) {
  const { t } = useLanguage();
  const [folder, setFolder] = useState("");
  const [desktop, setDesktop] = useState(manifest.shortcuts.desktop);
  const [startMenu, setStartMenu] = useState(manifest.shortcuts.startMenu);
  const [autoUpdate, setAutoUpdate] = useState(true);
  const [agreed, setAgreed] = useState(false);
  const [password, setPassword] = useState("");
  const [disk, setDisk] = useState<DiskInfo | null>(null);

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

  const chooseFolder = async () => {
    try {
      const picked = await openDialog({ title: t.chooseFolder, directory: true });
      if (typeof picked === "string" && picked !== "") setFolder(chosenInstallFolder(picked, manifest));
    } catch (e) {
      console.error("Folder dialog failed:", e);
    }
  };

  return {
    folder,
    setFolder,
    desktop,
    setDesktop,
    startMenu,
    setStartMenu,
    autoUpdate,
    setAutoUpdate,
    agreed,
    setAgreed,
    password,
    setPassword,
    disk,
    chooseFolder,
  };
}

export type InstallChoicesState = ReturnType<typeof useInstallChoices>;
