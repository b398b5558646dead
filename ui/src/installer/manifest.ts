// The package manifest as read_vdpkg_manifest answers it, and the ones the installer
// shows while it has none.

export interface Manifest {
  id: string;
  name: string;
  version: string;
  type: string;
  gradient: [string, string];
  executable: string;
  size: number;
  deps: unknown[];
  shortcuts: { desktop: boolean; startMenu: boolean };
  preInstall: string;
  postInstall: string;
  passwordHash: string | null;
}

declare module "../native/commands" {
  interface CommandResults {
    read_vdpkg_manifest: Manifest;
  }
}

export function defaultManifest(): Manifest {
  return {
    id: "",
    name: "",
    version: "",
    type: "APP",
    gradient: ["#716AE7", "#5b54d1"],
    executable: "",
    size: 0,
    deps: [],
    shortcuts: { desktop: false, startMenu: false },
    preInstall: "",
    postInstall: "",
    passwordHash: null,
  };
}

function text(v: unknown, fallback: string): string {
  return typeof v === "string" ? v : fallback;
}

export function manifestFromStoreItem(item: unknown): Manifest {
  const m = defaultManifest();
  const s = (item && typeof item === "object" ? item : {}) as Record<string, unknown>;
  m.id = text(s.id, m.id);
  m.name = text(s.name, m.name);
  m.version = text(s.version, m.version);
  m.type = text(s.type, m.type);
  if (Array.isArray(s.gradient) && s.gradient.length >= 2) {
    m.gradient = [String(s.gradient[0]), String(s.gradient[1])];
  }
  m.shortcuts = { desktop: true, startMenu: true };
  return m;
}

export function displayManifest(pkg: Manifest | null, storeItem: unknown | null): Manifest {
  if (pkg) return pkg;
  if (storeItem !== null) return manifestFromStoreItem(storeItem);
  return defaultManifest();
}

export type InstallerThemeName = "standard" | "adaptive";

export function installerThemeFromSettings(library: unknown): InstallerThemeName {
  const settings = (library as { settings?: { installerTheme?: unknown } } | null)?.settings;
  return settings?.installerTheme === "adaptive" ? "adaptive" : "standard";
}
