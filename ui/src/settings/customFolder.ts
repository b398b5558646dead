// Opening the custom folder (or one of its subfolders) in the file manager.
import { invoke } from "../native";
import { path, type pathOps } from "../platform/path";

/** The folder itself for no subfolder, else the subfolder below it in the host's separator. */
export function customFolderTarget(ops: Pick<ReturnType<typeof pathOps>, "joinPath">, dir: string, sub: string): string {
  return sub === "" ? dir : ops.joinPath(dir, sub);
}

/** The file manager opens the folder that holds the target, with the target selected. */
export async function openCustomFolder(sub: string): Promise<void> {
  try {
    const dir = await invoke("get_custom_dir");
    await invoke("show_in_folder", { path: customFolderTarget(path(), dir, sub) });
  } catch (e) {
    console.error("Failed to open custom folder:", e);
  }
}

/** The part of a step's text before its first "custom/", where the folder links go. */
export function textBeforeCustom(text: string): string {
  const at = text.indexOf("custom/");
  return at >= 0 ? text.slice(0, at) : text;
}
