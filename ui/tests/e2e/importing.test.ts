import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, openPage, useBrowserHarness, type Opened } from "./support/harness";
import { card, libItem, library } from "./support/library";

const harness = useBrowserHarness();

const settle = (o: Opened, cmd: string, answer: { value?: unknown; error?: string }) =>
  o.page.evaluate(([c, a]) => (window as unknown as { __fake: { settle: (c: string, a: unknown) => void } }).__fake.settle(c as string, a), [cmd, answer] as const);

function consoleErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("console", (m) => m.type() === "error" && !m.text().startsWith("Failed to load resource") && errors.push(m.text()));
  return errors;
}

async function openImport(o: Opened): Promise<void> {
  await o.page.getByTestId("open-import").click();
  await o.page.getByTestId("import-dialog").waitFor();
}

describe("import dialog", () => {
  test("adds a program by hand: the executable's name, the chosen type and colour, six fields sent, the card shown, closed after the delay", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("g1", "Star Rally", "GAME")]),
      dialogAnswers: [null, "/opt/tools/my.tool.v2.exe", "/opt/notes/run"],
    });
    const { page } = o;
    await openImport(o);
    expect(await page.getByTestId("dialog-title").textContent()).toBe("Import");
    const rows = await page.locator("[data-testid=import-dialog] button[data-testid^=import-]").allInnerTexts();
    expect(rows.map((r) => r.split("\n")[0])).toEqual(["Add Program/Game", "Open .vdpkg Package", "Open Archive", "Scan for installed apps", "Pack Project", "Create Archive"]);

    // A cancelled dialog changes nothing; the next pick goes to the configure stage.
    await page.getByTestId("import-add-program").click();
    await expect.poll(async () => (await o.state()).dialogs.length).toBe(1);
    expect(await page.getByTestId("import-dialog").getAttribute("data-stage")).toBe("choose");
    await page.getByTestId("import-add-program").click();
    await page.locator("[data-testid=import-dialog][data-stage=configure]").waitFor();
    expect((await o.state()).dialogs[0]).toEqual({ title: "Select .exe file", filters: [{ name: "Executable", extensions: ["exe"] }], multiple: false });
    expect(await page.getByTestId("import-name").inputValue()).toBe("my.tool.v2");
    // Browse again: a new file replaces the path and the name.
    await page.getByTestId("import-browse").click();
    await expect.poll(() => page.getByTestId("import-name").inputValue()).toBe("run");
    expect(await page.getByTestId("import-path").textContent()).toBe("/opt/notes/run");

    await page.getByTestId("import-name").fill("   ");
    expect(await page.getByTestId("import-add").isDisabled()).toBe(true);
    await page.getByTestId("import-name").fill("  Field Notes ");
    await page.getByTestId("import-type-APP").click();
    await page.getByTestId("import-swatch").nth(10).click();
    const before = Date.now();
    await page.getByTestId("import-name").press("Enter");
    await expect.poll(() => page.getByTestId("import-add").textContent()).toBe("Added!");
    const [sent] = (await o.calls("upsert_item")) as { item: Record<string, unknown> }[];
    expect(Object.keys(sent.item).sort()).toEqual(["addedAt", "gradient", "id", "installPath", "name", "type"]);
    expect(sent.item).toMatchObject({ name: "Field Notes", type: "APP", gradient: ["#14b8a6", "#5eead4"], installPath: "/opt/notes/run" });
    expect(sent.item.id).toBe("field_notes_" + String(sent.item.addedAt));
    expect(sent.item.addedAt as number).toBeGreaterThanOrEqual(before);
    await card(page, "all_all", sent.item.id as string).waitFor();
    await page.getByTestId("import-dialog").waitFor({ state: "detached" });
    await finish(o);
  });

  test("a failed add is written to the console and the dialog stays usable", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { upsert_item: { error: "could not write data.velk" } }, dialogAnswers: ["/opt/a/b"] });
    const errors = consoleErrors(o.page);
    await openImport(o);
    await o.page.getByTestId("import-add-program").click();
    await o.page.getByTestId("import-add").click();
    await expect.poll(() => errors).toEqual(["Add item failed: could not write data.velk"]);
    expect(await o.page.getByTestId("import-add").textContent()).toBe("Add Program/Game");
    expect(await o.page.getByTestId("import-add").isDisabled()).toBe(false);
    expect(await o.page.getByTestId("import-dialog").getAttribute("data-stage")).toBe("configure");
    await o.page.getByTestId("import-back").click();
    expect(await o.page.getByTestId("import-dialog").getAttribute("data-stage")).toBe("choose");
    await finish(o);
  });

  test("a local package closes the dialog and goes to the installer window; its failure only reaches the console", async () => {
    const o = await openPage(harness.browser, harness.url, {
      answers: { open_installer_window: [{ value: null }, { error: "the installer window could not open" }] },
      dialogAnswers: ["/home/u/Downloads/space.vdpkg", "/home/u/b.vdpkg"],
    });
    const errors = consoleErrors(o.page);
    await openImport(o);
    await o.page.getByTestId("import-open-package").click();
    await o.page.getByTestId("import-dialog").waitFor({ state: "detached" });
    expect((await o.state()).dialogs[0]).toEqual({ title: "Open .vdpkg package", filters: [{ name: "Vendelo Package", extensions: ["vdpkg"] }], multiple: false });
    await expect.poll(() => o.calls("open_installer_window")).toEqual([{ vdpkgPath: "/home/u/Downloads/space.vdpkg", cover: "" }]);
    await openImport(o);
    await o.page.getByTestId("import-open-package").click();
    await expect.poll(() => errors).toEqual(["Failed to open installer window: the installer window could not open"]);
    await finish(o);
  });

  test("the other rows close the dialog and open theirs", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    for (const [row, opened] of [
      ["scan", "scan-dialog"],
      ["open-archive", "open-archive"],
      ["create-archive", "create-archive"],
      ["pack-project", "pack-project"],
    ]) {
      await openImport(o);
      await page.getByTestId("import-" + row).click();
      await page.getByTestId(opened).waitFor();
      await page.getByTestId("import-dialog").waitFor({ state: "detached" });
      await page.keyboard.press("Escape");
      await page.getByTestId(opened).waitFor({ state: "detached" });
    }
    await finish(o);
  });
});

describe("pack-project dialog", () => {
  test("packs with the options as typed; an error goes back to the filled form; reopening resets all but the shortcuts and the typed dependency", async () => {
    const o = await openPage(harness.browser, harness.url, {
      answers: { pack_vdpkg: { pending: true } },
      dialogAnswers: ["/home/u/Projects/Space Game", "/home/u/out/space_game.vdpkg"],
    });
    const { page } = o;
    await openImport(o);
    await page.getByTestId("import-pack-project").click();
    const dialog = page.getByTestId("pack-project");
    expect(await page.getByTestId("pack-version").inputValue()).toBe("1.0.0");
    expect(await page.getByTestId("pack-create").isDisabled()).toBe(true);

    await page.getByTestId("pack-source-browse").click();
    await expect.poll(() => page.getByTestId("pack-name").inputValue()).toBe("Space Game");
    await page.getByTestId("pack-output-browse").click();
    await expect.poll(() => page.getByTestId("pack-output").inputValue()).toBe("/home/u/out/space_game.vdpkg");
    expect((await o.state()).dialogs).toEqual([
      { title: "Source Folder", directory: true },
      { title: "Output Folder", filters: [{ name: "Vendelo Package", extensions: ["vdpkg"] }], defaultPath: "space_game.vdpkg", save: true },
    ]);
    await page.getByTestId("pack-version").fill("");
    await page.getByTestId("pack-type-APP").click();
    await page.getByTestId("pack-executable").fill(" bin/space ");
    await page.getByTestId("pack-swatch").nth(4).click();
    expect(await page.getByTestId("pack-advanced").textContent()).toBe("▶ Advanced (Optional)");
    await page.getByTestId("pack-advanced").click();
    await page.getByTestId("pack-shortcut-startmenu").uncheck();
    await page.getByTestId("pack-dep-input").fill(" vcredist_x64 ");
    await page.getByTestId("pack-dep-input").press("Enter");
    await page.getByTestId("pack-dep-input").fill("dotnet");
    await page.getByTestId("pack-dep-add").click();
    await page.getByTestId("pack-dep-input").fill("dotnet");
    await page.getByTestId("pack-dep-add").click();
    await page.getByTestId("pack-dep-remove").nth(1).click();
    await page.getByTestId("pack-password").fill("   ");
    await page.getByTestId("pack-preinstall").fill("  Write-Host hi  ");
    await page.getByTestId("pack-dep-input").fill("typed later");

    await page.getByTestId("pack-create").click();
    await page.getByTestId("stage-working").waitFor();
    expect(await page.getByTestId("stage-working").innerText()).toBe("Compressing files...\n/home/u/Projects/Space Game");
    expect(await page.getByTestId("stage-close").textContent()).toBe("Cancel");
    expect(await o.calls("pack_vdpkg")).toEqual([
      {
        opts: {
          sourceDir: "/home/u/Projects/Space Game",
          outputPath: "/home/u/out/space_game.vdpkg",
          manifest: {
            id: "space_game",
            name: "Space Game",
            version: "",
            type: "APP",
            gradient: ["#00c950", "#4de88a"],
            executable: "bin/space",
            size: 0,
            deps: ["vcredist_x64", "dotnet"],
            shortcuts: { desktop: true, startMenu: false },
            preInstall: "Write-Host hi",
            postInstall: "",
            passwordHash: null,
          },
          password: null,
        },
      },
    ]);
    await settle(o, "pack_vdpkg", { error: "cannot read folder /home/u/Projects/Space Game: Permission denied" });
    expect(await page.getByTestId("stage-error-text").textContent()).toBe("cannot read folder /home/u/Projects/Space Game: Permission denied");
    await page.getByTestId("stage-back").click();
    expect(await page.getByTestId("pack-name").inputValue()).toBe("Space Game");
    expect(await page.getByTestId("pack-executable").inputValue()).toBe(" bin/space ");
    expect(await page.getByTestId("pack-dep").allTextContents()).toEqual(["vcredist_x64", "dotnet"]);
    await page.getByTestId("pack-create").click();
    await settle(o, "pack_vdpkg", { value: null });
    await page.getByTestId("stage-done").waitFor();
    expect(await page.getByTestId("stage-done").innerText()).toBe("Package created!\n/home/u/out/space_game.vdpkg");
    await page.getByTestId("stage-close").click();
    await dialog.waitFor({ state: "detached" });

    // Reopened: a fresh form, but the shortcut boxes and the dependency text stay.
    await openImport(o);
    await page.getByTestId("import-pack-project").click();
    expect(await page.getByTestId("pack-source").inputValue()).toBe("");
    expect(await page.getByTestId("pack-name").inputValue()).toBe("");
    expect(await page.getByTestId("pack-version").inputValue()).toBe("1.0.0");
    expect(await page.getByTestId("pack-type-GAME").getAttribute("data-active")).toBe("true");
    expect(await page.getByTestId("pack-advanced-section").count()).toBe(0);
    await page.getByTestId("pack-advanced").click();
    expect(await page.getByTestId("pack-dep").count()).toBe(0);
    expect(await page.getByTestId("pack-dep-input").inputValue()).toBe("typed later");
    expect(await page.getByTestId("pack-shortcut-startmenu").isChecked()).toBe(false);
    expect(await page.getByTestId("pack-shortcut-desktop").isChecked()).toBe(true);
    expect(await page.getByTestId("pack-password").inputValue()).toBe("");
    await finish(o);
  });

  test("a typed name is kept when a source folder is chosen", async () => {
    const o = await openPage(harness.browser, harness.url, { dialogAnswers: ["/srv/folder"] });
    await openImport(o);
    await o.page.getByTestId("import-pack-project").click();
    await o.page.getByTestId("pack-name").fill("Mine");
    await o.page.getByTestId("pack-source-browse").click();
    await expect.poll(() => o.page.getByTestId("pack-source").inputValue()).toBe("/srv/folder");
    expect(await o.page.getByTestId("pack-name").inputValue()).toBe("Mine");
    await finish(o);
  });
});

describe("archive dialogs", () => {
  async function openCreate(o: Opened) {
    await openImport(o);
    await o.page.getByTestId("import-create-archive").click();
    await o.page.getByTestId("create-archive").waitFor();
  }

  test("create: each path once, a mismatch is an error stage, Back keeps everything, passwords go as typed", async () => {
    const o = await openPage(harness.browser, harness.url, {
      answers: { pack_vdbox: { pending: true } },
      dialogAnswers: [["/home/u/a.txt", "/home/u/b.txt"], ["/home/u/a.txt"], ["/home/u/Photos", "/home/u/b.txt"], null, "/home/u/out.vdbox"],
    });
    const { page } = o;
    await openCreate(o);
    expect(await page.getByTestId("archive-no-sources").textContent()).toBe("No files or folders added yet");
    await page.getByTestId("archive-add-files").click();
    await expect.poll(() => page.getByTestId("archive-source").count()).toBe(2);
    await page.getByTestId("archive-add-files").click();
    await page.getByTestId("archive-add-folder").click();
    await expect.poll(() => page.getByTestId("archive-source").count()).toBe(3);
    await page.getByTestId("archive-add-folder").click();
    await page.getByTestId("archive-output-browse").click();
    await expect.poll(() => page.getByTestId("archive-output").inputValue()).toBe("/home/u/out.vdbox");
    expect(await page.getByTestId("archive-source").allTextContents()).toEqual(["a.txt", "b.txt", "Photos"]);
    expect(await page.getByTestId("archive-source").nth(2).locator("[title]").getAttribute("title")).toBe("/home/u/Photos");
    const dialogs = (await o.state()).dialogs;
    expect(dialogs[0]).toEqual({ title: "Add Files...", multiple: true });
    expect(dialogs[2]).toEqual({ title: "Add Folder...", directory: true, multiple: true });
    expect(dialogs[4]).toEqual({ title: "Output File", filters: [{ name: "Vendelo Archive", extensions: ["vdbox"] }], defaultPath: "archive.vdbox", save: true });

    await page.getByTestId("archive-source-remove").nth(1).click();
    await page.getByTestId("archive-password").fill("  pw  ");
    expect(await page.getByTestId("archive-create").isDisabled()).toBe(true);
    // Enter in the empty confirmation runs Create, and ends in the mismatch.
    await page.getByTestId("archive-confirm").press("Enter");
    expect(await page.getByTestId("stage-error-text").textContent()).toBe("Passwords do not match");
    expect(await o.calls("pack_vdbox")).toEqual([]);
    await page.getByTestId("stage-back").click();
    expect(await page.getByTestId("archive-password").inputValue()).toBe("  pw  ");
    await page.getByTestId("archive-confirm").fill("  pw  ");
    await page.getByTestId("archive-create").click();
    await page.getByTestId("stage-working").waitFor();
    expect(await o.calls("pack_vdbox")).toEqual([{ opts: { sources: ["/home/u/a.txt", "/home/u/Photos"], outputPath: "/home/u/out.vdbox", password: "  pw  " } }]);
    await settle(o, "pack_vdbox", { value: null });
    expect(await page.getByTestId("stage-done").innerText()).toBe("Archive created!\n/home/u/out.vdbox");
    expect(await page.getByTestId("stage-close").textContent()).toBe("Close");
    await page.getByTestId("stage-close").click();
    await openCreate(o);
    expect(await page.getByTestId("archive-source").count()).toBe(0);
    expect(await page.getByTestId("archive-password").inputValue()).toBe("");
    await finish(o);
  });

  test("open, in German: a wrong password reads in German, other errors as the native side wrote them", async () => {
    const o = await openPage(harness.browser, harness.url, {
      storage: { vendelo_language: "de" },
      answers: { extract_vdbox: [{ error: "Incorrect password" }, { error: "corrupted archive contents" }, { value: null }] },
      dialogAnswers: [null, "/home/u/box.vdbox", "/home/u/Out"],
    });
    const { page } = o;
    await page.getByTestId("open-import").click();
    await page.getByTestId("import-open-archive").click();
    await page.getByTestId("open-archive").waitFor();
    await page.getByTestId("archive-file-browse").click();
    expect(await page.getByTestId("archive-file").textContent()).toBe("");
    await page.getByTestId("archive-file-browse").click();
    await page.getByTestId("archive-dest-browse").click();
    await expect.poll(() => page.getByTestId("archive-dest").textContent()).toBe("/home/u/Out");
    expect((await o.state()).dialogs.slice(1)).toEqual([
      { title: "Archivdatei", filters: [{ name: "Vendelo Archive", extensions: ["vdbox"] }], multiple: false },
      { title: "Zielordner", directory: true, multiple: false },
    ]);
    expect(await page.getByTestId("archive-extract").isDisabled()).toBe(true);
    await page.getByTestId("archive-open-password").fill(" secret ");
    await page.getByTestId("archive-open-password").press("Enter");
    await expect.poll(() => page.getByTestId("stage-error-text").textContent()).toBe("Falsches Passwort");
    await page.getByTestId("stage-back").click();
    expect(await page.getByTestId("archive-open-password").inputValue()).toBe(" secret ");
    await page.getByTestId("archive-extract").click();
    await expect.poll(() => page.getByTestId("stage-error-text").textContent()).toBe("corrupted archive contents");
    await page.getByTestId("stage-back").click();
    await page.getByTestId("archive-extract").click();
    await page.getByTestId("stage-done").waitFor();
    expect(await o.calls("extract_vdbox")).toEqual(Array(3).fill({ opts: { archivePath: "/home/u/box.vdbox", destDir: "/home/u/Out", password: " secret " } }));
    await finish(o);
  });
});
