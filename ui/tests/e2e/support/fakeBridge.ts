// A stand-in for the shell's injected bridge, installed before the page's script runs.
// It checks every call against the command table, answers from a script the test
// gives, and records calls and window operations for the test to read.
import type { ArgKind } from "../../../src/native/commands";

export type Answer = { value: unknown } | { error: string } | { pending: true };

export interface FakeLibrary {
  items: Record<string, unknown>[];
  settings: Record<string, unknown>;
}

export interface FakeConfig {
  commands: Record<string, Record<string, ArgKind>>;
  answers: Record<string, Answer | Answer[]>;
  label: string;
  pathSeparator: string;
  siteUrl?: string;
  windowGrants: string[];
  preset?: Record<string, string>;
  library?: FakeLibrary;
  dialogAnswers?: (string | string[] | null)[];
  bucketUrl?: string;
  /** File-protocol addresses are this plus the percent-encoded path. */
  fileUrlBase?: string;
}

export interface FakeState {
  calls: { cmd: string; args: Record<string, unknown> | undefined }[];
  ops: string[];
  argErrors: string[];
  /** Commands and subscriptions in the order they happened. */
  log: string[];
  /** Options of every open dialog, in order. */
  dialogs: Record<string, unknown>[];
}

/** Runs in the page; must stay self-contained (it is sent as text). */
export function installFakeBridge(config: FakeConfig): void {
  const state = { calls: [] as FakeState["calls"], ops: [] as string[], argErrors: [] as string[], log: [] as string[], dialogs: [] as Record<string, unknown>[] };
  const library = config.library ? (JSON.parse(JSON.stringify(config.library)) as FakeLibrary) : null;
  const dialogAnswers = [...(config.dialogAnswers ?? [])];
  // A copy made by copy_asset is served as the file it was copied from.
  const aliases: Record<string, string> = {};
  let copies = 0;
  const handlers = new Map<string, Set<(p: unknown) => void>>();
  const answers: Record<string, unknown> = JSON.parse(JSON.stringify(config.answers));
  const pending: Record<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }[]> = {};

  function checkArgs(cmd: string, args: Record<string, unknown> | undefined): string | null {
    const table = config.commands[cmd];
    const given = args ?? {};
    for (const [key, kind] of Object.entries(table)) {
      const v = given[key];
      const bad = (msg: string) => "invalid args `" + key + "` for command `" + cmd + "`: " + msg;
      if (!(key in given)) {
        if (kind === "optText") continue;
        return bad("command " + cmd + " missing required key " + key);
      }
      if (kind === "text" && typeof v !== "string") return bad("invalid type: expected a string");
      if (kind === "optText" && v !== null && typeof v !== "string") return bad("invalid type: expected a string or null");
      if (kind === "bool" && typeof v !== "boolean") return bad("invalid type: expected a boolean");
      if (kind === "record" && (typeof v !== "object" || v === null)) return bad("invalid type: expected a map");
    }
    // The native side ignores unknown keys; a misspelt key is still a fault of the page.
    for (const key of Object.keys(given)) {
      if (!(key in table)) return "unexpected key `" + key + "` for command `" + cmd + "`";
    }
    return null;
  }

  function nextAnswer(cmd: string): unknown {
    const a = answers[cmd];
    if (Array.isArray(a)) return a.length > 1 ? a.shift() : a[0];
    return a;
  }

  const itemById = (id: unknown) => library?.items.find((i) => i.id === id);

  /** The commands a kept library answers itself, as the native side would. */
  const kept: Record<string, (args: Record<string, unknown>) => unknown> = {
    get_library: () => JSON.parse(JSON.stringify(library)),
    upsert_item: ({ item }) => {
      const record = JSON.parse(JSON.stringify(item)) as Record<string, unknown>;
      const at = library!.items.findIndex((i) => i.id === record.id);
      if (at >= 0) library!.items[at] = record;
      else library!.items.push(record);
      return null;
    },
    change_item_type: ({ id, newType }) => {
      const item = itemById(id);
      if (!item) throw "item not found: " + String(id);
      item.type = newType;
      return null;
    },
    record_launch: ({ id }) => {
      const item = itemById(id);
      if (item) item.lastLaunched = Date.now();
      return null;
    },
    save_settings: ({ settings }) => {
      library!.settings = { ...(settings as Record<string, unknown>), settingsVersion: 1 };
      return null;
    },
    // As on the native side, these two tell every window.
    remove_item: ({ id }) => {
      library!.items = library!.items.filter((i) => i.id !== id);
      queueMicrotask(() => fake.emit("library-changed", null));
      return null;
    },
    clear_library: () => {
      library!.items = library!.items.filter((i) => i.source === "catalog");
      for (const i of library!.items) i.hidden = true;
      queueMicrotask(() => fake.emit("library-changed", null));
      return null;
    },
    set_item_hidden: ({ id, hidden }) => {
      const item = itemById(id);
      if (item) item.hidden = hidden;
      return null;
    },
    // A Store uninstall deletes the item and says so; the program's own uninstaller only starts.
    uninstall_item: ({ id, method }) => {
      if (method === "uninstaller") return null;
      if (method !== "store") throw "unknown uninstall method: " + String(method);
      library!.items = library!.items.filter((i) => i.id !== id);
      setTimeout(() => fake.emit("library-changed", null), 0);
      return null;
    },
    copy_asset: ({ source, itemId, assetType, itemType }) => {
      const dot = String(source).lastIndexOf(".");
      const folder = String(source).slice(0, String(source).indexOf("/custom/") + "/custom".length);
      const path = folder + "/" + (itemType === "GAME" ? "games" : "apps") + "/" + String(itemId) + "_" + String(assetType) + "_" + String(++copies) + String(source).slice(dot);
      aliases[path] = String(source);
      return path;
    },
  };

  const op = (name: string) => () => {
    state.ops.push(name);
    if (!config.windowGrants.includes(name)) return Promise.reject(name + " not allowed for window " + config.label);
    return Promise.resolve();
  };

  const fake = {
    state,
    emit(name: string, payload: unknown) {
      for (const h of handlers.get(name) ?? []) h(payload);
    },
    setAnswer(cmd: string, answer: unknown) {
      answers[cmd] = answer;
    },
    settle(cmd: string, answer: { value?: unknown; error?: string }) {
      const waiting = pending[cmd]?.shift();
      if (!waiting) throw new Error("no pending call of " + cmd);
      if (answer.error !== undefined) waiting.reject(answer.error);
      else waiting.resolve(answer.value ?? null);
    },
    listeners(name: string) {
      return handlers.get(name)?.size ?? 0;
    },
    library,
  };

  const bridge = {
    invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
      state.calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      state.log.push(cmd);
      if (!(cmd in config.commands)) return Promise.reject("Command " + cmd + " not found");
      const argError = checkArgs(cmd, args);
      if (argError) {
        state.argErrors.push(argError);
        return Promise.reject(argError);
      }
      if (library && kept[cmd] && !(cmd in answers)) {
        try {
          return Promise.resolve(kept[cmd](args ?? {}));
        } catch (e) {
          return Promise.reject(e);
        }
      }
      const a = nextAnswer(cmd) as { value?: unknown; error?: string; pending?: boolean } | undefined;
      if (!a) return Promise.resolve(null);
      if (a.pending) return new Promise((resolve, reject) => (pending[cmd] ??= []).push({ resolve, reject }));
      if (a.error !== undefined) return Promise.reject(a.error);
      return Promise.resolve(a.value ?? null);
    },
    listen(event: string, handler: (p: unknown) => void) {
      state.log.push("listen:" + event);
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      set.add(handler);
      return () => set!.delete(handler);
    },
    window: {
      label: config.label,
      minimize: op("minimize"),
      toggleMaximize: op("toggleMaximize"),
      isMaximized: () => Promise.resolve(false),
      close: op("close"),
      startDragging: op("startDragging"),
      show: op("show"),
      setFocus: op("setFocus"),
    },
    dialog: {
      open: (options: Record<string, unknown>) => {
        state.dialogs.push(JSON.parse(JSON.stringify(options ?? {})));
        return Promise.resolve(dialogAnswers.length > 0 ? dialogAnswers.shift() : null);
      },
      save: (options: Record<string, unknown>) => {
        state.dialogs.push({ save: true, ...JSON.parse(JSON.stringify(options ?? {})) });
        return Promise.resolve(dialogAnswers.length > 0 ? dialogAnswers.shift() : null);
      },
    },
    version: "0.1.11",
    pathSeparator: config.pathSeparator,
    assetUrl: (p: string) => (config.fileUrlBase ?? "vendelo-asset://localhost/") + encodeURIComponent(aliases[p] ?? p),
    bucketUrl: config.bucketUrl,
    siteUrl: config.siteUrl,
    preset: config.preset,
  };

  Object.defineProperty(window, "vendelo", { value: bridge, configurable: false, writable: false });
  (window as unknown as { __fake: typeof fake }).__fake = fake;
}
