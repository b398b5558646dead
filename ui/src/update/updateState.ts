// What the update strip and dialog show, and the one self-update the page may run at a time.
import { invoke } from "../native";

/** What the strip and dialog read of check_for_update's answer (notes and date may be null). */
export interface UpdateInfo {
  version: string;
  body: string | null;
  date: string | null;
}

export const CHECK_DELAY_MS = 3000;

/** The dialog's version line: "v<current> → " when known, "v<new>", then " · <date>" when dated. */
export function versionLine(current: string, info: Pick<UpdateInfo, "version" | "date">): string {
  // A missing date reads like an empty one.
  return (current ? "v" + current + " → " : "") + "v" + info.version + (info.date ? " · " + info.date : "");
}

let running: Promise<unknown> | null = null;

/** Starts the self-update unless one is already running (both would write the same files);
 *  a second caller shares the first one's outcome. */
export function installUpdate(): Promise<unknown> {
  if (!running) {
    running = invoke("download_and_install_update").finally(() => {
      running = null;
    });
  }
  return running;
}
