// Starting an item: its sound (never awaited), the launch record, then the program.
import { invoke } from "../native";
import { toLoadableSrc } from "../platform/path";
import { soundCandidates } from "./art";
import type { Item } from "./item";

export interface LaunchSettings {
  args: string[];
  workingDir?: string;
}

type Player = (src: string) => Promise<void>;

const playWithAudioElement: Player = (src) => new Audio(src).play();

/** Tries the item's sound candidates in order until one plays; silence is not a failure. */
export async function playLaunchSound(item: Item, play: Player = playWithAudioElement): Promise<void> {
  let last: unknown = "no candidates";
  for (const candidate of soundCandidates(item)) {
    try {
      await play(toLoadableSrc(candidate));
      return;
    } catch (error) {
      last = error;
    }
  }
  console.debug(`[sound] no playable source for item ${JSON.stringify(item.id)}:`, last);
}

/** The launch sequence; a failure of the record or the start is the caller's to report. */
export async function launchItem(item: Item, settings?: LaunchSettings): Promise<void> {
  void playLaunchSound(item);
  await invoke("record_launch", { id: item.id });
  const args: { path: string; args: string[]; workingDir?: string } = { path: item.installPath, args: settings?.args ?? [] };
  if (settings?.workingDir !== undefined) args.workingDir = settings.workingDir;
  await invoke("launch_app", { args });
}

/** Items launched lately, newest first; hidden and uninstalled ones never. */
export function recentItems<T extends Pick<Item, "lastLaunched" | "hidden" | "installed">>(items: T[], count = 6): T[] {
  return items
    .filter((i) => typeof i.lastLaunched === "number" && i.lastLaunched !== 0 && i.hidden !== true && i.installed !== false)
    .sort((a, b) => (b.lastLaunched as number) - (a.lastLaunched as number))
    .slice(0, count);
}

/** Recent items of one type, taken from the twice-count most recent of all types. */
export function recentOfType<T extends Pick<Item, "lastLaunched" | "hidden" | "installed" | "type">>(items: T[], type: string, count = 6): T[] {
  return recentItems(items, count * 2)
    .filter((i) => i.type === type)
    .slice(0, count);
}
