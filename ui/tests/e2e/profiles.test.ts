import { describe, expect, test } from "vitest";
import { finish, openPage, useBrowserHarness, type Opened } from "./support/harness";
import { card, libItem, library } from "./support/library";

const harness = useBrowserHarness();

const lib = () => library([libItem("g1", "Star Rally", "GAME")]);

async function openProfiles(o: Opened): Promise<void> {
  await card(o.page, "all_all", "g1").click({ button: "right" });
  await o.page.getByTestId("card-menu-profiles").click();
  await o.page.getByTestId("launch-profiles").waitFor();
}

const stored = (o: Opened) => o.page.evaluate(() => JSON.parse(localStorage.getItem("vendelo_profiles") ?? "null"));
const row = (o: Opened, name: string) => o.page.getByTestId("profile-row").filter({ hasText: name });

async function addProfile(o: Opened, name: string, args: string, workingDir = ""): Promise<void> {
  await o.page.getByTestId("profile-add").click();
  await o.page.getByTestId("profile-name").fill(name);
  await o.page.getByTestId("profile-args").fill(args);
  await o.page.getByTestId("profile-workdir").fill(workingDir);
  await o.page.getByTestId("profile-save").click();
  await o.page.getByTestId("profile-editor").waitFor({ state: "detached" });
}

describe("launch profiles", () => {
  test("add with a live command preview, launch with split arguments and no working folder, edit in place", async () => {
    const o = await openPage(harness.browser, harness.url, { library: lib() });
    const { page } = o;
    await openProfiles(o);
    expect(await page.getByTestId("profiles-empty").textContent()).toBe("No launch profiles yetAdd custom launch arguments for this app");
    expect(await page.getByTestId("dialog-title").textContent()).toBe("Launch Profiles");

    await page.getByTestId("profile-add").click();
    expect(await page.getByTestId("profile-name").evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await page.getByTestId("profile-save").isDisabled()).toBe(true);
    await page.getByTestId("profile-name").fill("   ");
    expect(await page.getByTestId("profile-save").isDisabled()).toBe(true);
    await page.getByTestId("profile-args").fill("  -debug   -console ");
    expect(await page.getByTestId("profile-preview").textContent()).toBe("/opt/g1/run -debug   -console");
    await page.getByTestId("profile-name").fill("  Debug ");
    await page.getByTestId("profile-name").press("Enter");
    await page.getByTestId("profile-editor").waitFor({ state: "detached" });
    expect(await row(o, "Debug").getByTestId("profile-command").textContent()).toBe("/opt/g1/run -debug   -console");
    const [debug] = (await stored(o)).g1;
    expect(debug).toMatchObject({ itemId: "g1", name: "Debug", args: "  -debug   -console ", workingDir: "", showAsTile: false });

    await addProfile(o, "Quoted", '"a b"', "/tmp/w");
    expect(await row(o, "Quoted").textContent()).toContain("wd: /tmp/w");

    const loads = (await o.calls("get_library")).length;
    await row(o, "Debug").hover();
    await row(o, "Debug").getByTestId("profile-launch").click();
    await row(o, "Quoted").hover();
    await row(o, "Quoted").getByTestId("profile-launch").click();
    await expect
      .poll(() => o.calls("launch_app"))
      .toEqual([{ args: { path: "/opt/g1/run", args: ["-debug", "-console"] } }, { args: { path: "/opt/g1/run", args: ['"a', 'b"'], workingDir: "/tmp/w" } }]);
    expect(await o.calls("record_launch")).toEqual([{ id: "g1" }, { id: "g1" }]);
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(loads + 2);
    expect(await page.getByTestId("launch-profiles").isVisible()).toBe(true);

    // Editing keeps the id and the place in the list.
    await row(o, "Debug").hover();
    await row(o, "Debug").getByTestId("profile-edit").click();
    await page.getByTestId("profile-name").fill("Debug 2");
    await page.getByTestId("profile-save").click();
    const after = (await stored(o)).g1;
    expect(after.map((p: { id: string; name: string }) => [p.id, p.name])).toEqual([
      [debug.id, "Debug 2"],
      [after[1].id, "Quoted"],
    ]);
    await finish(o);
  });

  test("Escape leaves an edit first and closes the dialog next; closing discards the edit", async () => {
    const o = await openPage(harness.browser, harness.url, { library: lib() });
    const { page } = o;
    await openProfiles(o);
    await page.getByTestId("profile-add").click();
    await page.getByTestId("profile-name").fill("Unsaved");
    await page.keyboard.press("Escape");
    await page.getByTestId("profile-editor").waitFor({ state: "detached" });
    expect(await page.getByTestId("launch-profiles").isVisible()).toBe(true);
    await page.keyboard.press("Escape");
    await page.getByTestId("launch-profiles").waitFor({ state: "detached" });
    expect(await stored(o)).toBeNull();
    await finish(o);
  });

  test("a trash click arms; a second deletes; each arming's own 2-second timer disarms whatever is armed then", async () => {
    const context = await harness.browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: "reduce" });
    await context.clock.install();
    const o = await openPage(harness.browser, harness.url, { library: lib(), context });
    const { page } = o;
    await openProfiles(o);
    await addProfile(o, "Alpha", "-a");
    await addProfile(o, "Beta", "-b");
    const trash = (name: string) => row(o, name).getByTestId("profile-delete");
    await page.clock.pauseAt(Date.now() + 60000);

    await row(o, "Alpha").hover();
    await trash("Alpha").click();
    expect(await trash("Alpha").getAttribute("title")).toBe("Click again to delete");
    await page.clock.runFor(1000);
    await row(o, "Beta").hover();
    await trash("Beta").click();
    expect(await trash("Alpha").getAttribute("data-armed")).toBe("false");
    expect(await trash("Beta").getAttribute("data-armed")).toBe("true");
    // Alpha's timer runs out and takes Beta's arming with it.
    await page.clock.runFor(1000);
    await expect.poll(() => trash("Beta").getAttribute("data-armed")).toBe("false");
    expect(await trash("Beta").getAttribute("title")).toBe("Delete profile");
    await trash("Beta").click();
    expect((await stored(o)).g1).toHaveLength(2);
    await trash("Beta").click();
    await row(o, "Beta").waitFor({ state: "detached" });
    expect((await stored(o)).g1.map((p: { name: string }) => p.name)).toEqual(["Alpha"]);
    await finish(o);
  });

  test("a store that does not parse counts as empty and the next save writes a fresh one", async () => {
    const o = await openPage(harness.browser, harness.url, { library: lib(), storage: { vendelo_profiles: "{not json" } });
    await openProfiles(o);
    await o.page.getByTestId("profiles-empty").waitFor();
    await addProfile(o, "Fresh", "");
    const all = await stored(o);
    expect(Object.keys(all)).toEqual(["g1"]);
    expect(all.g1.map((p: { name: string }) => p.name)).toEqual(["Fresh"]);
    expect(await row(o, "Fresh").getByTestId("profile-command").textContent()).toBe("/opt/g1/run");
    await finish(o);
  });

  const LONG_PATH = "/home/tester/Games/Rally Championship Collection/Season Two/binaries/linux-x86_64/star-rally-championship.sh";
  test.each(["de", "fr", "ru"])("%s: the name and arguments fields sit level, and the preview breaks only after separators", async (lang) => {
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("g1", "Star Rally", "GAME", { installPath: LONG_PATH })], { language: lang }),
      storage: { vendelo_language: lang },
    });
    const { page } = o;
    await openProfiles(o);
    await page.getByTestId("profile-add").click();
    await page.getByTestId("profile-args").fill("-debug -console");
    const tops = await Promise.all(["profile-name", "profile-args"].map((id) => page.getByTestId(id).evaluate((e) => e.getBoundingClientRect().top)));
    expect(Math.abs(tops[0] - tops[1])).toBeLessThan(0.5);
    // The last character of every line but the last.
    const lineEnds = await page.getByTestId("profile-preview").evaluate((preview) => {
      const ends: string[] = [];
      let last: { char: string; top: number } | null = null;
      const walker = document.createTreeWalker(preview, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent ?? "";
        for (let i = 0; i < text.length; i++) {
          const range = document.createRange();
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const rect = range.getClientRects()[0];
          if (!rect) continue;
          if (last && rect.top > last.top + 1) ends.push(last.char);
          last = { char: text[i], top: rect.top };
        }
      }
      return ends;
    });
    expect(lineEnds.length).toBeGreaterThan(0);
    for (const end of lineEnds) expect(end).toMatch(/[/\\\s]/);
    await finish(o);
  });
});
