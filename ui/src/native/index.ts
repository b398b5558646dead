// Every call from the page to the native side. Components import from here only.
import { bridge, NO_BRIDGE, type OpenDialogOptions, type SaveDialogOptions } from "./bridge";
import type { CommandArgsParam, CommandName, CommandResult } from "./commands";

export type { DialogFilter, OpenDialogOptions, SaveDialogOptions } from "./bridge";
export { COMMANDS, type ArgKind, type CommandArgs, type CommandName, type CommandResults, type Runs } from "./commands";

/** A rejection as plain text: an error's message, a string as is, anything else by its text form. */
export function errorText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === "string") return reason;
  if (reason && typeof reason === "object" && typeof (reason as { message?: unknown }).message === "string") {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

/** Absent arguments are left out instead of being sent as undefined. */
export function compactArgs(args: Record<string, unknown> | undefined): Record<string, unknown> | undefined {
  if (!args) return undefined;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/** Runs a native command; the names, argument keys and results are those of ./commands. */
export async function invoke<N extends CommandName>(cmd: N, ...[args]: CommandArgsParam<N>): Promise<CommandResult<N>> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  try {
    const compact = compactArgs(args as Record<string, unknown> | undefined);
    return (await (compact ? b.invoke(cmd, compact) : b.invoke(cmd))) as CommandResult<N>;
  } catch (reason) {
    // Callers always receive the plain error text.
    throw errorText(reason);
  }
}

export type Unlisten = () => void;

export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(event, (payload) => handler(payload as T));
}

async function windowOp(op: (w: NonNullable<ReturnType<typeof bridge>>["window"]) => Promise<unknown>): Promise<void> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  try {
    await op(b.window);
  } catch (reason) {
    throw errorText(reason);
  }
}

export const appWindow = {
  label(): string {
    return bridge()?.window.label ?? "main";
  },
  minimize: () => windowOp((w) => w.minimize()),
  toggleMaximize: () => windowOp((w) => w.toggleMaximize()),
  close: () => windowOp((w) => w.close()),
  startDragging: () => windowOp((w) => w.startDragging()),
};

export async function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  try {
    return await b.dialog.open(compactArgs(options as Record<string, unknown>) as OpenDialogOptions);
  } catch (reason) {
    throw errorText(reason);
  }
}

export async function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  try {
    return await b.dialog.save(compactArgs(options as Record<string, unknown>) as SaveDialogOptions);
  } catch (reason) {
    throw errorText(reason);
  }
}

export async function appVersion(): Promise<string> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  return b.version;
}

/** A local file path as an address the web view can load through the shell's file protocol. */
export function fileSrc(path: string): string {
  const b = bridge();
  if (b) return b.assetUrl(path);
  return "vendelo-asset://localhost/" + encodeURIComponent(path);
}

/** The separator the shell reports for native paths, or undefined without a shell. */
export function nativePathSeparator(): string | undefined {
  return bridge()?.pathSeparator;
}

const DEFAULT_SITE_URL = "https://quorvane.com";

/** Origin of the maker's web site (profile pages); the shell may supply its configured value. */
export function siteUrl(): string {
  const url = bridge()?.siteUrl;
  return (url && url.length > 0 ? url : DEFAULT_SITE_URL).replace(/\/+$/, "");
}

const DEFAULT_BUCKET_URL = "https://cdn.quorvane.com";

/** Origin of the public bucket that holds shared art and sounds; the shell may supply its configured value. */
export function bucketUrl(): string {
  const url = bridge()?.bucketUrl;
  return (url && url.length > 0 ? url : DEFAULT_BUCKET_URL).replace(/\/+$/, "");
}

/** Local-storage entries the shell was asked to put in place before start (screenshots). */
export function storagePreset(): Record<string, unknown> | undefined {
  const preset = bridge()?.preset;
  return preset && typeof preset === "object" ? preset : undefined;
}
