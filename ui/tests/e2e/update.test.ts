import { describe, expect, test } from "vitest";
import { finish, openPage, SAMPLE_LIBRARY, useBrowserHarness, type Opened } from "./support/harness";
import { openSettings } from "./support/settings";

const harness = useBrowserHarness();

const UPDATE = { version: "0.2.0", body: "Faster start.\nA line that is long enough to wrap ".repeat(3), date: "2026-01-01" };
const libraryWith = (autoInstallUpdates: boolean) => ({ value: { ...SAMPLE_LIBRARY, settings: { ...SAMPLE_LIBRARY.settings, autoInstallUpdates } } });

function open(answers: Record<string, unknown>): Promise<Opened> {
  return openPage(harness.browser, harness.url, { answers: answers as never });
}

const settle = (o: Opened, cmd: string, answer: { value?: unknown; error?: string }) =>
  o.page.evaluate(([c, a]) => (window as unknown as { __fake: { settle: (c: string, a: object) => void } }).__fake.settle(c as string, a as object), [cmd, answer] as const);

describe("update banner", () => {
  test("no newer version: nothing is shown", async () => {
    const o = await open({ check_for_update: { value: null } });
    await expect.poll(() => o.calls("check_for_update")).toHaveLength(1);
    await o.page.waitForTimeout(200);
    expect(await o.page.getByTestId("update-banner").count()).toBe(0);
    await finish(o);
  });

  test("with automatic installation the update installs without a strip; when that fails the strip appears", async () => {
    const o = await open({ get_library: libraryWith(true), check_for_update: { value: UPDATE }, download_and_install_update: { pending: true } });
    await expect.poll(() => o.calls("download_and_install_update")).toHaveLength(1);
    expect(await o.page.getByTestId("update-banner").count()).toBe(0);
    await settle(o, "download_and_install_update", { error: "update download failed: HTTP 404" });
    await o.page.getByTestId("update-banner").waitFor();
    expect(await o.page.getByTestId("update-banner").textContent()).toBe("Update available: v0.2.0Details");
    expect(await o.page.getByText("HTTP 404").count()).toBe(0);
    await finish(o);
  });

  test("the check waits for the library, so a slow one cannot let it install against the setting", async () => {
    const o = await open({ get_library: { pending: true }, check_for_update: { value: UPDATE } });
    await expect.poll(() => o.calls("get_library")).toHaveLength(2);
    // Longer than the check's own wait: still no check while the setting is unknown.
    await o.page.waitForTimeout(3500);
    expect(await o.calls("check_for_update")).toHaveLength(0);
    await settle(o, "get_library", libraryWith(false));
    await settle(o, "get_library", libraryWith(false));
    await o.page.getByTestId("update-banner").waitFor();
    expect(await o.calls("download_and_install_update")).toHaveLength(0);
    expect(await o.calls("check_for_update")).toHaveLength(1);
    await finish(o);
  });

  test("the dialog: versions and notes, a failure shown and retried, Escape ignored, the backdrop closes; dismissing is for good", async () => {
    const o = await open({
      get_library: libraryWith(false),
      check_for_update: { value: UPDATE },
      download_and_install_update: [{ error: "update integrity check failed (expected aa, got bb)" }, { pending: true }],
    });
    const { page } = o;
    await page.getByTestId("update-details").click();
    const dialog = page.getByRole("dialog");
    await expect.poll(() => dialog.getByTestId("update-line").textContent()).toBe("v0.1.11 → v0.2.0 · January 1, 2026");
    expect(await dialog.getByTestId("update-notes").textContent()).toBe(UPDATE.body);
    expect(await dialog.getByTestId("update-notes").evaluate((e) => getComputedStyle(e).whiteSpace)).toBe("pre-wrap");
    const install = dialog.getByTestId("update-install");
    expect(await install.textContent()).toBe(" Update & Restart");
    // The icon stands apart from its label.
    const gap = await install.evaluate((b) => {
      const range = document.createRange();
      range.selectNodeContents([...b.childNodes].find((n) => n.nodeType === Node.TEXT_NODE)!);
      return range.getBoundingClientRect().left - b.firstElementChild!.getBoundingClientRect().right;
    });
    expect(gap).toBeGreaterThanOrEqual(6);
    await install.click();
    await expect.poll(() => dialog.getByTestId("update-error").textContent()).toBe("update integrity check failed (expected aa, got bb)");
    expect(await install.isDisabled()).toBe(false);
    await install.click();
    await expect.poll(() => install.textContent()).toBe(" Installing...");
    expect(await install.isDisabled()).toBe(true);
    expect(await dialog.getByTestId("update-error").count()).toBe(0);
    await page.keyboard.press("Escape");
    await page.waitForTimeout(200);
    expect(await dialog.count()).toBe(1);
    await page.mouse.click(5, 400);
    await dialog.waitFor({ state: "detached" });
    expect(await o.calls("download_and_install_update")).toHaveLength(2);
    await page.getByTestId("update-dismiss").click();
    expect(await page.getByTestId("update-banner").count()).toBe(0);
    await page.waitForTimeout(3500);
    expect(await page.getByTestId("update-banner").count()).toBe(0);
    expect(await o.calls("check_for_update")).toHaveLength(1);
    await finish(o);
  });

  test.each([
    ["de", "2026-12-16T00:00:00Z", "v0.1.11 → v0.2.0 · 16. Dezember 2026"],
    ["fr", "2026-12-16T00:00:00Z", "v0.1.11 → v0.2.0 · 16 décembre 2026"],
    ["en", "in a week", "v0.1.11 → v0.2.0 · in a week"],
  ])("in %s the date %j reads %j", async (language, date, line) => {
    const o = await openPage(harness.browser, harness.url, {
      storage: { vendelo_language: language },
      answers: { get_library: libraryWith(false), check_for_update: { value: { ...UPDATE, date } } } as never,
    });
    await o.page.getByTestId("update-details").click();
    await expect.poll(() => o.page.getByTestId("update-line").textContent()).toBe(line);
    await finish(o);
  });

  test.each([[""], [null]])("release notes and date of %j leave out the notes box and the date", async (none) => {
    const o = await open({ get_library: libraryWith(false), check_for_update: { value: { version: "0.3.0", body: none, date: none } } });
    await o.page.getByTestId("update-details").click();
    await expect.poll(() => o.page.getByTestId("update-line").textContent()).toBe("v0.1.11 → v0.3.0");
    expect(await o.page.getByTestId("update-notes").count()).toBe(0);
    await finish(o);
  });
});

describe("a library file set aside at this start", () => {
  const COPY = "/home/tester/.local/share/Quorvane/Vendelo/custom/data.velk.unreadable-20261218T043814Z";
  const setAside = (settingsRead: boolean) => ({ value: { setAsidePath: COPY, settingsRead } });

  test("is said once; nothing installs on its own until the user saves the settings", async () => {
    const o = await open({
      get_library: libraryWith(true),
      library_start_state: [setAside(false), setAside(true)],
      check_for_update: { value: UPDATE },
      download_and_install_update: { pending: true },
    });
    const { page } = o;
    const notice = page.getByTestId("set-aside-notice");
    await notice.waitFor();
    expect(await notice.getByTestId("set-aside-path").textContent()).toBe(COPY);
    expect(await notice.textContent()).toContain("Nothing in it was deleted.");
    expect(await notice.getByTestId("set-aside-settings").count()).toBe(1);
    // The check runs and offers the update, but installs nothing on the guessed setting.
    await page.getByTestId("update-banner").waitFor();
    expect(await o.calls("download_and_install_update")).toHaveLength(0);

    await notice.getByTestId("set-aside-dismiss").click();
    await o.emit("library-changed", null);
    await expect.poll(() => o.calls("get_library")).toHaveLength(3);
    expect(await notice.count()).toBe(0);

    await openSettings(page);
    await page.getByTestId("settings-save").click();
    await expect.poll(() => o.calls("download_and_install_update")).toHaveLength(1);
    expect(await o.calls("library_start_state")).toHaveLength(2);
    expect(await notice.count()).toBe(0);
    await finish(o);
  });
});
