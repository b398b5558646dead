import { describe, expect, test } from "vitest";
import { finish, openPage, SAMPLE_LIBRARY, useBrowserHarness, type Opened } from "./support/harness";
import { storeItem } from "./support/store";

const harness = useBrowserHarness();

const ITEM = storeItem("g.rally", "games", "Star Rally: Turbo", { version: "2.1" });
const DOWNLOADED = "/home/tester/.local/share/Quorvane/Vendelo/custom/downloads/g.rally.vdpkg";
const DISK = { drive: "/home", available: 250 * 1024 ** 3, total: 1000 * 1024 ** 3, used: 750 * 1024 ** 3 };

function manifest(over: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: "g.rally",
    name: "Star Rally: Turbo",
    version: "2.1",
    type: "GAME",
    gradient: ["#203040", "#4060a0"],
    executable: "bin\\rally",
    size: 3 * 1024 * 1024,
    deps: [],
    shortcuts: { desktop: true, startMenu: false },
    preInstall: "",
    postInstall: "",
    passwordHash: null,
    ...over,
  };
}

const withTheme = (installerTheme: string) => ({ value: { ...SAMPLE_LIBRARY, settings: { ...SAMPLE_LIBRARY.settings, installerTheme } } });

function openInstaller(params: string, answers: Record<string, unknown> = {}, extra: { dialogAnswers?: (string | null)[]; pathSeparator?: string } = {}): Promise<Opened> {
  return openPage(harness.browser, harness.url, {
    path: "/?view=installer&" + params,
    answers: { get_disk_info: { value: DISK }, find_custom_asset: { value: null }, get_library: withTheme("adaptive"), ...answers } as never,
    dialogAnswers: extra.dialogAnswers,
    pathSeparator: extra.pathSeparator,
  });
}

const storeParams = () => "storeItem=" + encodeURIComponent(JSON.stringify(ITEM));

async function settle(o: Opened, cmd: string, answer: { value?: unknown; error?: string }): Promise<void> {
  await expect.poll(async () => (await o.calls(cmd)).length).toBeGreaterThan(0);
  await o.page.evaluate(([c, a]) => (window as unknown as { __fake: { settle: (c: string, a: object) => void } }).__fake.settle(c as string, a as object), [cmd, answer] as const);
}

const progress = (step: string, pct: number, message = "", over: Record<string, unknown> = {}) => ({ step, pct, message, done: false, error: null, id: "g.rally", ...over });

describe("installer window, Store item", () => {
  test("downloads with its own progress, installs following its own events, then launches and closes", async () => {
    const o = await openInstaller(storeParams(), {
      store_download_package: { pending: true },
      read_vdpkg_manifest: { value: manifest() },
      install_vdpkg: { pending: true },
      launch_app: { pending: true },
    });
    const { page } = o;
    // The default folder: beside the custom folder's parent, named without colon or hyphen runs.
    const folder = page.getByTestId("install-folder");
    await expect.poll(() => folder.inputValue()).toBe("/home/tester/.local/share/Quorvane/Star Rally Turbo");
    await page.getByTestId("disk-panel").waitFor();
    expect(await page.getByTestId("disk-panel").textContent()).toContain("/home Local Disk0 B required250.00 GB Available1000.00 GB Total");
    expect(await page.getByTestId("opt-desktop").getAttribute("aria-pressed")).toBe("true");
    expect(await page.getByTestId("opt-startmenu").getAttribute("aria-pressed")).toBe("true");
    expect(await page.getByTestId("opt-autoupdate").count()).toBe(1);
    expect(await page.locator("#install-password").count()).toBe(0);
    expect(await page.getByTestId("installer-titlebar").textContent()).toBe("Install — Star Rally: Turbo");

    await page.getByTestId("install-button").click();
    await page.getByTestId("downloading-screen").waitFor();
    expect(await page.getByTestId("download-bytes").textContent()).toBe("12.5 MB");
    await o.emit("download-progress", { id: "other", downloaded: 9, total: 10, pct: 0.9, done: false, error: null });
    await o.emit("download-progress", { id: "g.rally", downloaded: 1572864, total: 3145728, pct: 0.5, done: false, error: null });
    await expect.poll(() => page.getByTestId("download-bytes").textContent()).toBe("1.5 MB / 3.0 MB");
    expect(await page.getByTestId("progress-percent").textContent()).toBe("50%");
    await settle(o, "store_download_package", { value: DOWNLOADED });

    await page.getByTestId("installing-screen").waitFor();
    expect(await page.getByTestId("progress-label").textContent()).toBe("Loading...");
    await o.emit("install-progress", progress("extracting", 0.475, "bin/rally"));
    await expect.poll(() => page.getByTestId("progress-label").textContent()).toBe("Extracting files...");
    expect(await page.getByTestId("install-message").textContent()).toBe("bin/rally");
    expect(await page.getByTestId("progress-percent").textContent()).toBe("48%");
    expect(await page.getByTestId("step-strip").locator("[data-lit=true]").count()).toBe(3);
    // Another installation's events, even its end, are not this window's.
    await o.emit("install-progress", progress("done", 1, "", { done: true, id: "com.other" }));
    await o.emit("install-progress", progress("error", 0, "", { error: "Incorrect password", id: "com.other" }));
    await page.waitForTimeout(200);
    expect(await page.getByTestId("installer-flow").getAttribute("data-stage")).toBe("installing");
    await o.emit("install-progress", progress("done", 1, "", { done: true }));
    await page.getByTestId("done-screen").waitFor();
    expect(await page.getByTestId("done-folder").textContent()).toBe("/home/tester/.local/share/Quorvane/Star Rally Turbo");

    const s = await o.state();
    const at = (entry: string) => s.log.indexOf(entry);
    expect(at("listen:download-progress")).toBeLessThan(at("store_download_package"));
    expect(at("listen:install-progress")).toBeLessThan(at("install_vdpkg"));
    expect(await o.calls("store_download_package")).toEqual([{ args: { id: "g.rally", package: "packages/g.rally.vdpkg", sha256: "ab".repeat(32) } }]);
    expect(await o.calls("read_vdpkg_manifest")).toEqual([{ path: DOWNLOADED }]);
    expect(await o.calls("install_vdpkg")).toEqual([
      { opts: { vdpkgPath: DOWNLOADED, installPath: "/home/tester/.local/share/Quorvane/Star Rally Turbo", shortcutsDesktop: true, shortcutsStartMenu: true, autoUpdate: true } },
    ]);
    expect(await o.calls("get_custom_dir")).toHaveLength(1);
    expect(s.calls.some((c) => c.cmd === "store_cancel_download")).toBe(false);

    // Launch does not wait for the program: the window closes at once.
    await page.getByTestId("launch-button").click();
    await expect.poll(async () => (await o.state()).ops).toContain("close");
    expect(await o.calls("launch_app")).toEqual([{ args: { path: "/home/tester/.local/share/Quorvane/Star Rally Turbo/bin/rally", args: [] } }]);
    await finish(o);
  });

  test("a failed download ends on its text and Back, Install downloads again; a failed install retries without a download", async () => {
    const o = await openInstaller(storeParams(), {
      store_download_package: [{ error: "not authenticated" }, { value: DOWNLOADED }],
      read_vdpkg_manifest: { value: manifest({ executable: "" }) },
      install_vdpkg: [{ error: "failed to create install directory: permission denied" }, { value: null }],
    });
    const { page } = o;
    await expect.poll(() => page.getByTestId("install-folder").inputValue()).not.toBe("");
    await page.getByTestId("install-button").click();
    await expect.poll(() => page.getByTestId("error-text").textContent()).toBe("not authenticated");
    await page.getByTestId("back-button").click();
    // Every choice is kept across Back.
    await page.getByTestId("opt-desktop").click();
    await page.getByTestId("install-button").click();
    await expect.poll(() => page.getByTestId("error-text").textContent()).toBe("failed to create install directory: permission denied");
    expect(await o.calls("store_download_package")).toHaveLength(2);
    await page.getByTestId("back-button").click();
    expect(await page.getByTestId("opt-desktop").getAttribute("aria-pressed")).toBe("false");
    await page.getByTestId("install-button").click();
    await o.emit("install-progress", progress("done", 1, "", { done: true }));
    await page.getByTestId("done-screen").waitFor();
    expect(await o.calls("store_download_package")).toHaveLength(2);
    expect((await o.calls("install_vdpkg")).map((c) => (c!.opts as Record<string, unknown>).shortcutsDesktop)).toEqual([false, false]);
    // No program to start: Close only.
    expect(await page.getByTestId("launch-button").count()).toBe(0);
    await finish(o);
  });
});

describe("installer window, local package", () => {
  const local = "vdpkg=" + encodeURIComponent("/home/tester/Downloads/rally.vdpkg");

  test("the standard theme asks for the agreement; a password package needs the password; a wrong one ends on the command's text", async () => {
    const o = await openInstaller(local, {
      get_library: withTheme("standard"),
      read_vdpkg_manifest: { value: manifest({ passwordHash: "salt$hash" }) },
      install_vdpkg: { pending: true },
    });
    const { page } = o;
    const install = page.getByTestId("install-button");
    await expect.poll(() => page.getByTestId("install-folder").inputValue()).not.toBe("");
    expect(await page.getByTestId("opt-autoupdate").count()).toBe(0);
    expect(await page.getByTestId("opt-startmenu").getAttribute("aria-pressed")).toBe("false");
    expect(await install.isDisabled()).toBe(true);
    await page.getByTestId("opt-agree").click();
    expect(await install.isDisabled()).toBe(true);
    await page.locator("#install-password").fill("wrong");
    expect(await install.isDisabled()).toBe(false);
    await page.getByTestId("eula-link").click();
    await expect.poll(() => o.calls("open_eula")).toHaveLength(1);
    await install.click();
    await o.emit("install-progress", progress("preparing", 0, "Reading package manifest..."));
    await o.emit("install-progress", progress("error", 0, "", { error: "Incorrect password" }));
    await expect.poll(() => page.getByTestId("error-text").textContent()).toBe("Incorrect password");
    await settle(o, "install_vdpkg", { error: "incorrect password" });
    await expect.poll(() => page.getByTestId("error-text").textContent()).toBe("incorrect password");
    expect(await o.calls("install_vdpkg")).toEqual([
      {
        opts: {
          vdpkgPath: "/home/tester/Downloads/rally.vdpkg",
          installPath: "/home/tester/.local/share/Quorvane/Star Rally Turbo",
          shortcutsDesktop: true,
          shortcutsStartMenu: false,
          password: "wrong",
          autoUpdate: true,
        },
      },
    ]);
    expect(await o.calls("store_download_package")).toHaveLength(0);
    await finish(o);
  });

  test("the folder: a pick joins the name as it is, typing asks the disk once per pause, an empty folder blocks Install", async () => {
    const o = await openInstaller(local, { read_vdpkg_manifest: { value: manifest({ name: "../Rally - Two" }) } }, { dialogAnswers: ["/mnt/games"] });
    const { page } = o;
    const folder = page.getByTestId("install-folder");
    await expect.poll(() => folder.inputValue()).toBe("/home/tester/.local/share/Quorvane/.. Rally Two");
    await page.getByTestId("disk-panel").waitFor();
    await page.getByTestId("choose-folder").click();
    // The package's name can never lead out of the folder picked.
    await expect.poll(() => folder.inputValue()).toBe("/mnt/games/.. Rally - Two");
    expect((await o.state()).dialogs).toEqual([{ title: "Choose install folder", directory: true }]);
    await expect.poll(() => o.calls("get_disk_info")).toContainEqual({ path: "/mnt/games/.. Rally - Two" });
    const before = (await o.calls("get_disk_info")).length;
    await folder.fill("");
    await folder.pressSequentially("  /srv/x ", { delay: 20 });
    await expect.poll(async () => (await o.calls("get_disk_info")).length).toBe(before + 1);
    await page.waitForTimeout(500);
    expect((await o.calls("get_disk_info")).slice(before)).toEqual([{ path: "/srv/x" }]);
    await folder.fill("   ");
    expect(await page.getByTestId("install-button").isDisabled()).toBe(true);
    expect(await page.getByTestId("disk-panel").isVisible()).toBe(true);
    await finish(o);
  });

  test("on a host with backslash paths every path the flow builds uses them", async () => {
    const o = await openInstaller(
      "vdpkg=" + encodeURIComponent("C:\\Users\\t\\rally.vdpkg"),
      {
        get_custom_dir: { value: "C:\\Users\\t\\AppData\\Local\\Quorvane\\Vendelo\\custom" },
        read_vdpkg_manifest: { value: manifest({ executable: "bin/rally.exe" }) },
      },
      { pathSeparator: "\\" },
    );
    const { page } = o;
    const folder = "C:\\Users\\t\\AppData\\Local\\Quorvane\\Star Rally Turbo";
    await expect.poll(() => page.getByTestId("install-folder").inputValue()).toBe(folder);
    await expect.poll(() => o.calls("get_disk_info")).toEqual([{ path: folder }]);
    await page.getByTestId("install-button").click();
    await o.emit("install-progress", progress("done", 1, "", { done: true }));
    await page.getByTestId("launch-button").click();
    await expect.poll(() => o.calls("launch_app")).toEqual([{ args: { path: folder + "\\bin\\rally.exe", args: [] } }]);
    expect((await o.calls("install_vdpkg"))[0]!.opts).toMatchObject({ vdpkgPath: "C:\\Users\\t\\rally.vdpkg", installPath: folder });
    await finish(o);
  });

  test("without the custom folder a Linux window has no default folder and Install waits for one", async () => {
    const o = await openInstaller(local, { get_custom_dir: { error: "no data folder" }, read_vdpkg_manifest: { value: manifest() } });
    const { page } = o;
    await page.getByTestId("install-folder").waitFor();
    await expect.poll(() => o.calls("get_custom_dir")).toHaveLength(1);
    expect(await page.getByTestId("install-folder").inputValue()).toBe("");
    expect(await page.getByTestId("install-button").isDisabled()).toBe(true);
    await finish(o);
  });
});

/** Texts of the screen column whose painted colour reads below 4.5:1 on either end of the gradient. */
function unreadable(o: Opened, ends: readonly string[]): Promise<string[]> {
  return o.page
    .locator("[data-testid=installer-flow] > div")
    .first()
    .evaluate((column, gradientEnds) => {
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = 1;
      const ctx = canvas.getContext("2d", { willReadFrequently: true })!;
      // The canvas resolves any CSS colour, with its opacity, laid over the ground.
      const paint = (ground: string, color?: string) => {
        ctx.clearRect(0, 0, 1, 1);
        ctx.fillStyle = ground;
        ctx.fillRect(0, 0, 1, 1);
        if (color) {
          ctx.fillStyle = color;
          ctx.fillRect(0, 0, 1, 1);
        }
        return [...ctx.getImageData(0, 0, 1, 1).data.slice(0, 3)];
      };
      const luminance = (c: number[]) => {
        const [r, g, b] = c.map((v) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const contrast = (a: number[], b: number[]) => {
        const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
        return (hi + 0.05) / (lo + 0.05);
      };
      const found: string[] = [];
      for (const el of column.querySelectorAll("*")) {
        const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && (n.textContent ?? "").trim() !== "");
        if (!ownText || el.closest("input, button:disabled")) continue;
        const color = getComputedStyle(el).color;
        for (const end of gradientEnds) {
          const ratio = contrast(paint(end, color), paint(end));
          if (ratio < 4.5) found.push(`“${(el.textContent ?? "").trim().slice(0, 30)}” ${color} on ${end}: ${ratio.toFixed(2)}`);
        }
      }
      return found;
    }, ends);
}

describe("installer window, adaptive colours", () => {
  test.each([
    ["light", ["#f59e0b", "#fbbf24"]],
    ["dark", ["#1e1b4b", "#312e81"]],
  ] as const)("on a %s gradient every screen's text reads at 4.5:1, the error and the accent-coloured percentage included", async (_, gradient) => {
    const o = await openInstaller("vdpkg=" + encodeURIComponent("/tmp/x.vdpkg"), { read_vdpkg_manifest: { value: manifest({ gradient }) }, install_vdpkg: { pending: true } });
    const { page } = o;
    await page.getByTestId("disk-panel").waitFor();
    expect(await unreadable(o, gradient), "options").toEqual([]);
    await page.getByTestId("install-button").click();
    await o.emit("install-progress", progress("extracting", 0.5, "Extracting files..."));
    await expect.poll(() => page.getByTestId("progress-percent").textContent()).toBe("50%");
    expect(await unreadable(o, gradient), "installing").toEqual([]);
    await o.emit("install-progress", progress("error", 0.5, "", { error: "disk full" }));
    await expect.poll(() => page.getByTestId("error-text").textContent()).toBe("disk full");
    expect(await unreadable(o, gradient), "error").toEqual([]);
    await finish(o);
  });
});
