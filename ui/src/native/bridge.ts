// The shape of the object the shell injects at document start (docs/bridge.md).
// Only this folder may reach it; everything else goes through ./index.ts.

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface VendeloBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  window: {
    label: string;
    minimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    isMaximized(): Promise<boolean>;
    close(): Promise<void>;
    startDragging(): Promise<void>;
    show(): Promise<void>;
    setFocus(): Promise<void>;
  };
  dialog: {
    open(options: OpenDialogOptions): Promise<string | string[] | null>;
    save(options: SaveDialogOptions): Promise<string | null>;
  };
  version: string;
  pathSeparator: string;
  assetUrl(path: string): string;
  siteUrl?: string;
  bucketUrl?: string;
  preset?: Record<string, string>;
}

declare global {
  interface Window {
    vendelo?: VendeloBridge;
  }
}

export const NO_BRIDGE = "native bridge unavailable";

export function bridge(): VendeloBridge | undefined {
  return typeof window === "undefined" ? undefined : window.vendelo;
}
