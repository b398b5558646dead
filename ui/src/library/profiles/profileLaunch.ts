// A launch profile as a command line and as launch settings. Quotes mean nothing: an
// argument never holds white space.
import type { LaunchProfile } from "../../prefs/profiles";
import type { LaunchSettings } from "../launch";

export function splitArgs(text: string): string[] {
  const trimmed = text.trim();
  return trimmed === "" ? [] : trimmed.split(/\s+/).filter((s) => s !== "");
}

export function commandLine(installPath: string, args: string): string {
  const trimmed = args.trim();
  return trimmed === "" ? installPath : installPath + " " + trimmed;
}

/** A command line cut after each separator (path separators and white space), the
 *  separator kept at the end of its piece: where a long preview may go on to the next line. */
export function commandPieces(line: string): string[] {
  return line.match(/[^/\\\s]*(?:[/\\]|\s+)|[^/\\\s]+$/g) ?? [];
}

/** An empty working folder is absent, so the program starts in its own folder. */
export function profileLaunchSettings(profile: Pick<LaunchProfile, "args" | "workingDir">): LaunchSettings {
  const settings: LaunchSettings = { args: splitArgs(profile.args) };
  if (profile.workingDir !== "") settings.workingDir = profile.workingDir;
  return settings;
}
