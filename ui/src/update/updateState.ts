// What the update strip and dialog show, and the one self-update the page may run at a time.
import { invoke } from "../native";

/** What the strip and dialog read of check_for_update's answer (notes and date may be null). */
export interface UpdateInfo {
  version: string;
  body: string | null;
  date: string | null;
}

export const CHECK_DELAY_MS = 3000;

/** A publication date as a date of the page's language ("16 December 2026"); a text that is no
 *  date is shown as it came. Read in UTC, so that a date given as midnight keeps its day. */
export function releaseDate(date: string, language: string): string {
  const when = new Date(date);
  if (Number.isNaN(when.getTime())) return date;
  try {
    return new Intl.DateTimeFormat(language === "pt" ? "pt-BR" : language, { dateStyle: "long", timeZone: "UTC" }).format(when);
  } catch {
    return date;
  }
}

/** The dialog's version line: "v<current> → " when known, "v<new>", then " · <date>" when dated. */
export function versionLine(current: string, info: Pick<UpdateInfo, "version" | "date">, language: string): string {
  // A missing date reads like an empty one.
  return (current ? "v" + current + " → " : "") + "v" + info.version + (info.date ? " · " + releaseDate(info.date, language) : "");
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
