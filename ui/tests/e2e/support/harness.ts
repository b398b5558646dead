// Serves the production build on 127.0.0.1, starts Debian's Chromium through
// playwright-core and opens the page with the stand-in bridge in place.
import { createServer, type Server } from "node:http";
import { mkdtempSync, readFileSync, realpathSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll } from "vitest";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { COMMANDS } from "../../../src/native/commands";
import { installFakeBridge, type Answer, type FakeConfig, type FakeLibrary, type FakeState } from "./fakeBridge";
import { BUCKET_ART, writeCustomFixtures } from "./fixtures";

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

export interface TestServer {
  url: string;
  /** The folder the file protocol serves (a stand-in for the custom folder). */
  customDir: string;
  /** Paths asked of the bucket and the file protocol, in order. */
  requests: string[];
  close: () => Promise<void>;
}

/** The page's build, the bucket's art under /bucket/ and the custom folder's files under
 *  /__file__/<percent-encoded path> (only below that folder, as the shell's scope does). */
export async function startServer(): Promise<TestServer> {
  const root = realpathSync(mkdtempSync(join(tmpdir(), "vendelo-page-")));
  // Named like the real folder, so the page's "custom/games" rule applies to its files.
  const customDir = join(root, "custom");
  writeCustomFixtures(customDir);
  const requests: string[] = [];
  const server: Server = createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    if (pathname.startsWith("/bucket/") || pathname.startsWith("/__file__/")) requests.push(pathname);
    if (pathname.startsWith("/bucket/")) {
      const art = BUCKET_ART[pathname.slice("/bucket".length)];
      res.writeHead(art ? 200 : 404, art ? { "content-type": "image/svg+xml" } : {});
      res.end(art ?? "");
      return;
    }
    if (pathname.startsWith("/__file__/")) {
      try {
        const file = realpathSync(pathname.slice("/__file__".length));
        if (!file.startsWith(customDir + sep) || !statSync(file).isFile()) throw new Error("out of scope");
        res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
        res.end(readFileSync(file));
      } catch {
        res.writeHead(403);
        res.end();
      }
      return;
    }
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
  return {
    url: `http://127.0.0.1:${port}`,
    customDir,
    requests,
    close: () =>
      new Promise((ok) =>
        server.close(() => {
          rmSync(root, { recursive: true, force: true });
          ok();
        }),
      ),
  };
}

// launch() gives every browser a fresh, temporary profile, but Chromium still keeps its crash
// reports and settings under HOME and the XDG folders: those point into a folder of its own too,
// so a test run never writes into the runner's home.
function browserHome(): { env: Record<string, string>; root: string } {
  const root = mkdtempSync(join(tmpdir(), "vendelo-chromium-"));
  const env: Record<string, string> = {};
  for (const [key, value] of Object.entries(process.env)) if (value !== undefined) env[key] = value;
  Object.assign(env, {
    HOME: root,
    XDG_CONFIG_HOME: join(root, ".config"),
    XDG_CACHE_HOME: join(root, ".cache"),
    XDG_DATA_HOME: join(root, ".local", "share"),
    XDG_STATE_HOME: join(root, ".local", "state"),
    XDG_RUNTIME_DIR: root,
  });
  return { env, root };
}

export async function startBrowser(): Promise<{ browser: Browser; close: () => Promise<void> }> {
  const home = browserHome();
  const browser = await chromium
    .launch({
      executablePath: process.env.VENDELO_CHROMIUM ?? "/usr/bin/chromium",
      headless: true,
      env: home.env,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    })
    .catch((error: unknown) => {
      rmSync(home.root, { recursive: true, force: true });
      throw error;
    });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(home.root, { recursive: true, force: true });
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
  library_start_state: { value: { setAsidePath: null, settingsRead: true } },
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
  /** A library the stand-in keeps: get_library answers it and the library commands change it. */
  library?: FakeLibrary;
  /** Answers of the open dialog, in order (a path, a list of paths, or null for cancel). */
  dialogAnswers?: (string | string[] | null)[];
  /** Extra script run before the page, after the stand-in bridge. */
  initScript?: string;
  context?: BrowserContext;
  /** When the opening counts as done; "load" unless given. A page whose requests never finish has no load event. */
  waitUntil?: "load" | "domcontentloaded";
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
  const answers = { ...DEFAULT_ANSWERS, ...options.answers };
  // A kept library answers get_library itself unless the test scripts that answer.
  if (options.library && !options.answers?.get_library) delete answers.get_library;
  const label = options.label ?? (options.path?.includes("view=installer") ? "installer" : "main");
  const context = options.context ?? (await browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 }, reducedMotion: "reduce" }));
  // Nothing but the test server may be reached.
  await context.route(/^(?!http:\/\/127\.0\.0\.1)/, (route) => route.abort());
  const config: FakeConfig = {
    commands: Object.fromEntries(Object.entries(COMMANDS).map(([name, spec]) => [name, spec.args])),
    answers,
    library: options.library,
    dialogAnswers: options.dialogAnswers ?? [],
    bucketUrl: baseUrl + "/bucket",
    fileUrlBase: baseUrl + "/__file__/",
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
  await page.goto(baseUrl + (options.path ?? "/"), { waitUntil: options.waitUntil ?? "load" });
  const state = () => page.evaluate(() => (window as unknown as { __fake: { state: FakeState } }).__fake.state);
  return {
    context,
    page,
    state,
    calls: async (cmd) => (await state()).calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    emit: (name, payload) => page.evaluate(([n, p]) => (window as unknown as { __fake: { emit: (a: string, b: unknown) => void } }).__fake.emit(n as string, p), [name, payload]),
  };
}

/** Ends a journey: no call may have broken the command table's argument rules. */
export async function finish(o: Opened): Promise<void> {
  const { argErrors } = await o.state();
  await o.context.close();
  if (argErrors.length > 0) throw new Error("calls with bad arguments: " + argErrors.join("; "));
}

/** One static server and one Chromium for a test file, started before its tests and closed after. */
export function useBrowserHarness(): { readonly browser: Browser; readonly url: string; readonly server: TestServer } {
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
    get server() {
      if (!server) throw new Error("the server is not started");
      return server;
    },
  };
}

/** The item ids of one section's cards, in the order drawn. */
export function gridIds(page: Page, key: string): Promise<string[]> {
  return page.locator(`[data-grid-key="${key}"] [data-testid=sortable-card]`).evaluateAll((cards) => cards.map((c) => c.getAttribute("data-item-id") ?? ""));
}
