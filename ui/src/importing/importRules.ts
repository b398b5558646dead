// The rules behind the import and pack-project dialogs: ids, names, the records they
// send, and the native dialogs they ask for. Kept free of React so tests can table them.
import type { DialogFilter } from "../native";
import { GRADIENT_PRESETS } from "../library/editor/placement";
import { baseName } from "../platform/path";
import { nameSlug } from "../scan/scanLogic";

export type Gradient = readonly [string, string];
export type ItemKind = "GAME" | "APP";

/** The twelve presets both dialogs offer (the editor offers these and a few more). */
export const IMPORT_PRESETS: readonly Gradient[] = GRADIENT_PRESETS.slice(0, 12);

/** One of the presets, each with equal chance; `random` is in [0, 1). */
export function randomPreset(random: () => number = Math.random): Gradient {
  const i = Math.min(IMPORT_PRESETS.length - 1, Math.floor(random() * IMPORT_PRESETS.length));
  return IMPORT_PRESETS[i];
}

/** The name an executable is offered under: its file name without the last extension. */
export function executableName(path: string): string {
  const last = path.replace(/\\/g, "/");
  const file = last.slice(last.lastIndexOf("/") + 1);
  const dot = file.lastIndexOf(".");
  return dot >= 0 ? file.slice(0, dot) : file;
}

/** The record a program added by hand is stored as; no source, so it counts as added by hand. */
export function manualItem(path: string, name: string, type: ItemKind, gradient: Gradient, now: number) {
  return {
    id: nameSlug(name) + "_" + String(now),
    name: name.trim(),
    type,
    gradient: [gradient[0], gradient[1]],
    installPath: path,
    addedAt: now,
  };
}

/** A source folder names the package when no name was typed yet. */
export function nameFromFolder(currentName: string, folder: string): string {
  return currentName === "" ? baseName(folder) : currentName;
}

/** Where the save dialog starts: the package named after its id, or a plain default. */
export function packageDefaultPath(name: string): string {
  return name !== "" ? nameSlug(name) + ".vdpkg" : "package.vdpkg";
}

/** The dependency list after the typed text is added (trimmed; blank text adds nothing). */
export function addDependency(list: readonly string[], typed: string): string[] {
  const dep = typed.trim();
  return dep === "" ? [...list] : [...list, dep];
}

export interface PackForm {
  sourceDir: string;
  outputPath: string;
  name: string;
  version: string;
  type: ItemKind;
  executable: string;
  gradient: Gradient;
  preInstall: string;
  postInstall: string;
  password: string;
  deps: readonly string[];
  desktop: boolean;
  startMenu: boolean;
}

export function canPack(f: Pick<PackForm, "sourceDir" | "outputPath" | "name">): boolean {
  return f.sourceDir !== "" && f.outputPath !== "" && f.name.trim() !== "";
}

/** The options of pack_vdpkg; the native side counts the size and hashes the password. */
export function packOptions(f: PackForm) {
  const password = f.password.trim();
  return {
    sourceDir: f.sourceDir,
    outputPath: f.outputPath,
    manifest: {
      id: nameSlug(f.name),
      name: f.name.trim(),
      version: f.version,
      type: f.type,
      gradient: [f.gradient[0], f.gradient[1]],
      executable: f.executable.trim(),
      size: 0,
      deps: [...f.deps],
      shortcuts: { desktop: f.desktop, startMenu: f.startMenu },
      preInstall: f.preInstall.trim(),
      postInstall: f.postInstall.trim(),
      passwordHash: null,
    },
    password: password === "" ? null : password,
  };
}

const PACKAGE_FILTER: DialogFilter = { name: "Vendelo Package", extensions: ["vdpkg"] };

/** The native dialogs of the two views. On Linux the shell's "exe" filter also shows files without an extension. */
export const IMPORT_DIALOGS = {
  executable: (title: string) => ({ title, filters: [{ name: "Executable", extensions: ["exe"] }], multiple: false }),
  package: () => ({ title: "Open .vdpkg package", filters: [PACKAGE_FILTER], multiple: false }),
  sourceFolder: (title: string) => ({ title, directory: true }),
  output: (title: string, name: string) => ({ title, filters: [PACKAGE_FILTER], defaultPath: packageDefaultPath(name) }),
};

/** A dialog's answer as one path, or null when cancelled. */
export function singlePath(answer: string | string[] | null): string | null {
  if (Array.isArray(answer)) return answer.length > 0 ? answer[0] : null;
  return answer === "" ? null : answer;
}
