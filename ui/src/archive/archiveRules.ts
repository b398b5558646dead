// The rules behind the two archive dialogs: the source list, when each may run, and how
// an error reads. Passwords are used exactly as typed, never trimmed.
const ARCHIVE_FILTER = { name: "Vendelo Archive", extensions: ["vdbox"] };

export const ARCHIVE_DIALOGS = {
  addFiles: (title: string) => ({ title, multiple: true }),
  addFolders: (title: string) => ({ title, directory: true, multiple: true }),
  output: (title: string) => ({ title, filters: [ARCHIVE_FILTER], defaultPath: "archive.vdbox" }),
  archive: (title: string) => ({ title, filters: [ARCHIVE_FILTER], multiple: false }),
  destination: (title: string) => ({ title, directory: true, multiple: false }),
};

/** The list with the chosen paths appended in order, each path at most once. */
export function addSources(list: readonly string[], chosen: string | string[] | null): string[] {
  const out = [...list];
  const paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
  for (const p of paths) if (p !== "" && !out.includes(p)) out.push(p);
  return out;
}

/** The last segment shown for a listed path. */
export function sourceLabel(path: string): string {
  const p = path.replace(/\\/g, "/");
  return p.slice(p.lastIndexOf("/") + 1);
}

export interface CreateForm {
  sources: readonly string[];
  outputPath: string;
  password: string;
  confirm: string;
}

/** The Create button also waits for the confirmation; Enter in that field does not. */
export function createEnabled(f: CreateForm): boolean {
  return f.sources.length > 0 && f.outputPath !== "" && f.password !== "" && f.confirm !== "";
}

export type CreateStep = { kind: "ignore" } | { kind: "mismatch" } | { kind: "pack"; opts: { sources: string[]; outputPath: string; password: string } };

/** What a Create (button or Enter) does with the form. */
export function createStep(f: CreateForm): CreateStep {
  if (f.sources.length === 0 || f.outputPath === "" || f.password === "") return { kind: "ignore" };
  if (f.password !== f.confirm) return { kind: "mismatch" };
  return { kind: "pack", opts: { sources: [...f.sources], outputPath: f.outputPath, password: f.password } };
}

export function extractEnabled(archivePath: string, destDir: string, password: string): boolean {
  return archivePath !== "" && destDir !== "" && password !== "";
}

/** The native side's wrong-password text reads in the page's language; every other error as it came. */
export function archiveErrorText(error: string, incorrectPassword: string): string {
  return error === "Incorrect password" ? incorrectPassword : error;
}
