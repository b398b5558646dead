// Serves the production build on 127.0.0.1, starts Debian's Chromium through
// playwright-core and opens the page with the stand-in bridge in place.
import { createServer, type Server } from "node:http";
import { readFileSync, statSync } from "node:fs";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll } from "vitest";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { COMMANDS } from "../../../src/native/commands";
import { installFakeBridge, type Answer, type FakeConfig, type FakeState } from "./fakeBridge";

const DIST = resolve(fileURLToPath(new URL("../../../dist", import.meta.url)));

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".gif": "image/gif",
  ".mp3": "audio/mpeg",
};

export async function startServer(): Promise<{ url: string; close: () => Promise<void> }> {
  const server: Server = createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const rel = pathname === "/" ? "/index.html" : pathname;
    const file = normalize(join(DIST, rel));
    try {
      if (!file.startsWith(DIST) || !statSync(file).isFile()) throw new Error("missing");
      res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
      res.end(readFileSync(file));
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise<void>((ok) => server.listen(0, "127.0.0.1", ok));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(() => ok())) };
}

export async function startBrowser(): Promise<{ browser: Browser; close: () => Promise<void> }> {
  // launch() gives every browser a fresh, temporary profile of its own.
  const browser = await chromium.launch({
    executablePath: process.env.VENDELO_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  return {
    browser,
    close: async () => {
      await browser.close();
    },
  };
}

export const SAMPLE_LIBRARY = {
  items: [
    { id: "g1", name: "Star Rally", type: "GAME", gradient: ["#112233", "#445566"], installPath: "/games/star", installed: true },
    { id: "a1", name: "Paint Box", type: "APP", gradient: ["#223344", "#556677"], installPath: "/apps/paint", installed: true },
  ],
  settings: { language: "en", autoDetect: true, defaultCollection: "all", installerTheme: "standard", theme: "default", autoInstallUpdates: true, settingsVersion: 1 },
};

export const DEFAULT_ANSWERS: Record<string, Answer | Answer[]> = {
  get_library: { value: SAMPLE_LIBRARY },
  refresh_catalog: { value: null },
  get_custom_dir: { value: "/home/tester/.local/share/Quorvane/Vendelo/custom" },
  auth_session: { value: { authenticated: false } },
  take_deep_links: { value: [] },
  installer_window_ready: { value: null },
  check_for_update: { value: null },
};

export interface OpenOptions {
  path?: string;
  label?: "main" | "installer";
  answers?: Record<string, Answer | Answer[]>;
  storage?: Record<string, string>;
  pathSeparator?: string;
  preset?: Record<string, string>;
  /** Window size; 1280 × 800 unless given. */
  viewport?: { width: number; height: number };
  /** Extra script run before the page, after the stand-in bridge. */
  initScript?: string;
  context?: BrowserContext;
}

export interface Opened {
  context: BrowserContext;
  page: Page;
  state: () => Promise<FakeState>;
  calls: (cmd: string) => Promise<(Record<string, unknown> | undefined)[]>;
  emit: (name: string, payload: unknown) => Promise<void>;
}

const GRANTS: Record<string, string[]> = {
  main: ["minimize", "toggleMaximize", "close", "startDragging", "show", "setFocus"],
  installer: ["close", "startDragging"],
};

export async function openPage(browser: Browser, baseUrl: string, options: OpenOptions = {}): Promise<Opened> {
  const label = options.label ?? (options.path?.includes("view=installer") ? "installer" : "main");
  const context =
    options.context ??
    (await browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 }, reducedMotion: "reduce" }));
  // Nothing but the test server may be reached.
  await context.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => route.abort());
  const config: FakeConfig = {
    commands: Object.fromEntries(Object.entries(COMMANDS).map(([name, spec]) => [name, spec.args])),
    answers: { ...DEFAULT_ANSWERS, ...options.answers },
    label,
    pathSeparator: options.pathSeparator ?? "/",
    siteUrl: "https://site.test",
    windowGrants: GRANTS[label],
    preset: options.preset,
  };
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  if (options.storage) {
    await page.addInitScript((entries: Record<string, string>) => {
      if (sessionStorage.getItem("__seeded")) return;
      sessionStorage.setItem("__seeded", "1");
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, options.storage);
  }
  await page.addInitScript({ content: `(${installFakeBridge.toString()})(${JSON.stringify(config)});` });
  if (options.initScript) await page.addInitScript({ content: options.initScript });
  await page.goto(baseUrl + (options.path ?? "/"));
  const state = () => page.evaluate(() => (window as unknown as { __fake: { state: FakeState } }).__fake.state);
  return {
    context,
    page,
    state,
    calls: async (cmd) => (await state()).calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    emit: (name, payload) =>
      page.evaluate(([n, p]) => (window as unknown as { __fake: { emit: (a: string, b: unknown) => void } }).__fake.emit(n as string, p), [name, payload]),
  };
}

/** Ends a journey: no call may have broken the command table's argument rules. */
export async function finish(o: Opened): Promise<void> {
  const { argErrors } = await o.state();
  await o.context.close();
  if (argErrors.length > 0) throw new Error("calls with bad arguments: " + argErrors.join("; "));
}

/** One static server and one Chromium for a test file, started before its tests and closed after. */
export function useBrowserHarness(): { readonly browser: Browser; readonly url: string } {
  let server: Awaited<ReturnType<typeof startServer>> | undefined;
  let chrome: Awaited<ReturnType<typeof startBrowser>> | undefined;
  beforeAll(async () => {
    server = await startServer();
    chrome = await startBrowser();
  });
  afterAll(async () => {
    await chrome?.close();
    await server?.close();
  });
  return {
    get browser() {
      if (!chrome) throw new Error("the browser is not started");
      return chrome.browser;
    },
    get url() {
      if (!server) throw new Error("the server is not started");
      return server.url;
    },
  };
}
