// Every path the page builds or takes apart goes through here. Native paths use the
// shell's separator; relative parts that come from packages made on Windows may use
// either separator and are normalised when joined.
import { fileSrc, nativePathSeparator, type DialogFilter } from "../native";

export type Sep = "/" | "\\";

function detectSep(): Sep {
  const injected = nativePathSeparator();
  if (injected === "/" || injected === "\\") return injected;
  if (typeof navigator !== "undefined" && /Windows/i.test(navigator.userAgent)) return "\\";
  return "/";
}

/** Path operations for one separator; `path` below is the one for this host. */
export function pathOps(sep: Sep) {
  const isWindows = sep === "\\";
  const trailing = isWindows ? /[\\/]+$/ : /\/+$/;

  function toNative(p: string): string {
    // On POSIX a backslash is an ordinary file-name character: never rewrite it.
    return isWindows ? p.replace(/\//g, "\\") : p;
  }

  function stripTrailingSep(p: string): string {
    const stripped = p.replace(trailing, "");
    // Keep a root ("/" or "C:\") intact.
    if (stripped === "") return p.length > 0 ? sep : p;
    if (isWindows && /^[A-Za-z]:$/.test(stripped)) return stripped + sep;
    return stripped;
  }

  function joinPath(base: string, ...parts: string[]): string {
    let out = stripTrailingSep(toNative(base));
    for (const part of parts) {
      const rel = part.replace(/[\\/]+/g, sep).replace(new RegExp("^" + (isWindows ? "\\\\" : "/") + "+"), "");
      if (rel === "") continue;
      const cleanRel = rel.endsWith(sep) ? rel.slice(0, -1) : rel;
      out = out === "" ? cleanRel : out.endsWith(sep) ? out + cleanRel : out + sep + cleanRel;
    }
    return out;
  }

  /** Removes a final `sep + name`, ignoring letter case. */
  function stripTrailingSegment(p: string, name: string): string {
    const s = stripTrailingSep(p);
    const tail = sep + name;
    if (s.length > tail.length && s.slice(-tail.length).toLowerCase() === tail.toLowerCase()) {
      return s.slice(0, -tail.length);
    }
    return s;
  }

  function isAbsolute(p: string): boolean {
    return isWindows ? /^[A-Za-z]:[\\/]/.test(p) || p.startsWith("\\\\") : p.startsWith("/");
  }

  /** Where a package installs by default: beside the custom folder's "Vendelo" parent, in a folder named after it. */
  function defaultInstallFolder(customDir: string, name: string): string | null {
    const segment = safeSegment(name);
    if (segment === null) return null;
    const root = stripTrailingSegment(stripTrailingSegment(toNative(customDir), "custom"), "Vendelo");
    return joinPath(root, segment);
  }

  /** The folder to fall back on when the custom folder is unknown; POSIX has none. */
  function fallbackInstallRoot(): string | null {
    return isWindows ? "C:\\Quorvane" : null;
  }

  /** Filters for picking a program: Linux programs carry no extension. */
  function executableFilters(): DialogFilter[] {
    const exe = { name: "Executable", extensions: ["exe"] };
    return isWindows ? [exe] : [exe, { name: "All files", extensions: ["*"] }];
  }

  return {
    sep,
    isWindows,
    toNative,
    stripTrailingSep,
    joinPath,
    stripTrailingSegment,
    isAbsolute,
    defaultInstallFolder,
    fallbackInstallRoot,
    executableFilters,
  };
}

/** Text after the last "/" or "\" (display and names only). */
export function baseName(p: string): string {
  const trimmed = p.replace(/[\\/]+$/, "");
  const i = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  return i >= 0 ? trimmed.slice(i + 1) : trimmed;
}

/** Name without its last extension. */
export function stemName(p: string): string {
  const b = baseName(p);
  const dot = b.lastIndexOf(".");
  return dot > 0 ? b.slice(0, dot) : b;
}

/** Prefixes of the page's own files; anything else that looks like a path is the user's file. */
export const PAGE_ASSET_PREFIXES = ["/assets/", "/games/", "/apps/", "/sounds/"] as const;

export function isPageAsset(p: string): boolean {
  return PAGE_ASSET_PREFIXES.some((prefix) => p.startsWith(prefix));
}

/** Addresses a browser can load as they are. */
export function isLoadableAddress(p: string): boolean {
  return /^(https?:|data:|blob:|vendelo-asset:)/i.test(p) || isPageAsset(p);
}

/** A stored path or address as something an image or audio element can load. */
export function toLoadableSrc(p: string): string {
  if (p === "" || isLoadableAddress(p)) return p;
  try {
    return fileSrc(p);
  } catch {
    return p;
  }
}

/** A folder or file name typed or taken from a manifest, made safe as one path segment. */
export function safeSegment(name: string): string | null {
  const s = name.replace(/[\\/]/g, " ").replace(/\s+/g, " ").trim();
  if (s === "" || s === "." || s === "..") return null;
  return s;
}

let current: ReturnType<typeof pathOps> | undefined;

/** Path operations for the host the page runs on, decided once. */
export function path(): ReturnType<typeof pathOps> {
  if (!current) current = pathOps(detectSep());
  return current;
}

/** Forgets the decided separator (tests switch hosts). */
export function resetPathForTests(): void {
  current = undefined;
}
