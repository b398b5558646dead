import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, gridIds, openPage, useBrowserHarness, type Opened } from "./support/harness";
import { libItem, library } from "./support/library";
import { pageErrors, settleCall } from "./support/panels";
import { openSettings } from "./support/settings";

const harness = useBrowserHarness();

const found = (name: string, source: string, suggestedType = "APP") => ({
  name,
  installPath: "/opt/" + name.toLowerCase().replace(/ /g, "-"),
  iconPath: null,
  source,
  suggestedType,
});
const SCAN = [found("Star Rally", "steam", "GAME"), found("Paint Box", "registry"), found("Witcher", "gog", "GAME"), found("Tool", "epic")];
const STAR_MATCH = { id: "star_rally", name: "Star Rally Deluxe", type: "GAME", gradient: ["#111111", "#222222"] };

async function openScan(page: Page): Promise<void> {
  await openSettings(page);
  await page.getByTestId("settings-scan").click();
  await page.getByTestId("scan-dialog").waitFor();
}

async function scanned(o: Opened): Promise<void> {
  await openScan(o.page);
  await o.page.getByTestId("scan-start").click();
  await o.page.getByTestId("scan-row").first().waitFor();
}

const rows = (page: Page) =>
  page
    .locator("[data-testid=scan-row]")
    .evaluateAll((els) =>
      els.map((e) => [e.querySelector("[data-testid=scan-row-name]")!.textContent, e.querySelector("[data-testid=scan-badge]")!.textContent, e.getAttribute("data-selected")]),
    );

describe("scan for installed programs", () => {
  test("rows with their origin; the search filters what is shown but the selected rows it hides are added too, one after the other", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("g1", "Alpha", "GAME")]),
      answers: { scan_registry: { value: SCAN }, catalog_match: [{ value: STAR_MATCH }, { value: null }] },
    });
    const { page } = o;
    await scanned(o);
    expect(await rows(page)).toEqual([
      ["Star Rally", "Steam", "true"],
      ["Paint Box", "Windows", "true"],
      ["Witcher", "GOG", "true"],
      ["Tool", "epic", "true"],
    ]);
    expect(
      await page
        .getByTestId("scan-badge")
        .nth(0)
        .evaluate((e) => getComputedStyle(e).color),
    ).toBe("rgb(27, 154, 255)");
    expect(await page.getByTestId("scan-counter").textContent()).toBe("4 / 4");

    // Unselect two; the user calls the known game an application, the catalog says otherwise.
    await page.getByTestId("scan-row").nth(2).click();
    await page.getByTestId("scan-row").nth(3).click();
    await page.getByTestId("scan-row").nth(0).getByTestId("scan-type-app").click();
    expect(await page.getByTestId("scan-counter").textContent()).toBe("2 / 4");
    expect(await page.getByTestId("scan-row").nth(0).getAttribute("data-selected")).toBe("true");
    await page.getByTestId("scan-search").fill("PAINT");
    expect((await rows(page)).map((r) => r[0])).toEqual(["Paint Box"]);
    await page.getByTestId("scan-search").fill("zzz");
    expect(await page.getByTestId("scan-none").textContent()).toBe("No items found");
    expect(await page.getByTestId("scan-counter").textContent()).toBe("2 / 4");
    expect(await page.getByTestId("scan-add").textContent()).toBe("Add Program/Game (2)");

    const loads = (await o.calls("get_library")).length;
    await page.evaluate(() => {
      const seen: string[] = ((window as unknown as { __seen: string[] }).__seen = []);
      const b = document.querySelector<HTMLButtonElement>("[data-testid=scan-add]")!;
      new MutationObserver(() => seen.push(b.textContent + (b.disabled ? " (disabled)" : ""))).observe(b, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
    });
    await page.getByTestId("scan-add").click();
    // Every state the button goes through, noted as it happens: the dialog closes by itself soon after.
    await expect.poll(() => page.evaluate(() => (window as unknown as { __seen: string[] }).__seen)).toContain("Added! (disabled)");
    const { log } = await o.state();
    expect(log.filter((c) => c === "catalog_match" || c === "upsert_item")).toEqual(["catalog_match", "upsert_item", "catalog_match", "upsert_item"]);
    expect(await o.calls("catalog_match")).toEqual([
      { name: "Star Rally", installPath: "/opt/star-rally" },
      { name: "Paint Box", installPath: "/opt/paint-box" },
    ]);
    const items = (await o.calls("upsert_item")).map((a) => a!.item as Record<string, unknown>);
    expect(items[0]).toEqual({
      id: "star_rally",
      name: "Star Rally Deluxe",
      type: "GAME",
      gradient: ["#111111", "#222222"],
      installPath: "/opt/star-rally",
      source: "steam",
      addedAt: expect.any(Number),
    });
    expect(Object.keys(items[1]).sort()).toEqual(["addedAt", "gradient", "id", "installPath", "name", "source", "type"]);
    expect(items[1]).toMatchObject({ name: "Paint Box", type: "APP", source: "registry", id: expect.stringMatching(/^paint_box_\d+$/) });
    await expect.poll(async () => (await o.calls("get_library")).length).toBe(loads + 1);

    // "Added!" stays a moment, then the dialog closes by itself.
    await page.getByTestId("scan-dialog").waitFor({ state: "detached" });
    await expect.poll(() => gridIds(page, "all_all")).toEqual(["g1", "star_rally", items[1].id]);
    await finish(o);
  });

  test("programs already in the library and the running program are marked and not offered by default", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: library([libItem("p1", "Paint Box", "APP", { installPath: "/opt/paint-box/paint" }), libItem("t1", "Tool", "APP", { installPath: "/opt/tool", hidden: true })]),
      answers: { scan_registry: { value: [...SCAN, { ...found("Vendelo", "registry"), isVendelo: true }] }, catalog_match: { value: null } },
    });
    const { page } = o;
    await scanned(o);
    expect(await rows(page)).toEqual([
      ["Star Rally", "Steam", "true"],
      ["Paint Box", "Windows", "false"],
      ["Witcher", "GOG", "true"],
      ["Tool", "epic", "false"],
      ["Vendelo", "Windows", "false"],
    ]);
    const marked = page.locator("[data-testid=scan-row]:has([data-testid=scan-in-library])");
    expect(await marked.locator("[data-testid=scan-row-name]").allTextContents()).toEqual(["Paint Box", "Tool", "Vendelo"]);
    expect(await marked.first().getByTestId("scan-in-library").textContent()).toBe("In library");
    expect(await page.getByTestId("scan-counter").textContent()).toBe("2 / 5");
    expect(await page.getByTestId("scan-add").textContent()).toBe("Add Program/Game (2)");
    await page.getByTestId("scan-add").click();
    await page.getByTestId("scan-dialog").waitFor({ state: "detached" });
    expect((await o.calls("upsert_item")).map((a) => (a!.item as { name: string }).name)).toEqual(["Star Rally", "Witcher"]);
    await finish(o);
  });

  test("a failed or empty scan leaves the prompt; reopening starts afresh", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: library([]),
      answers: { scan_registry: [{ error: "registry unreadable" }, { value: [] }, { pending: true }] },
    });
    const { page } = o;
    const errors = pageErrors(page);
    await openScan(page);
    await page.getByTestId("scan-start").click();
    await expect.poll(() => errors).toEqual(["Scan failed: registry unreadable"]);
    await expect.poll(() => page.getByTestId("scan-start").isDisabled()).toBe(false);
    await page.getByTestId("scan-start").click();
    await expect.poll(async () => (await o.calls("scan_registry")).length).toBe(2);
    await expect.poll(() => page.getByTestId("scan-start").textContent()).toBe("Scan for installed apps");
    expect(await page.getByTestId("scan-dialog").textContent()).toContain("Want to scan your system for installed games and apps now?");
    await page.getByTestId("scan-start").click();
    await expect.poll(() => page.getByTestId("scan-start").textContent()).toBe("Scanning...");
    expect(await page.getByTestId("scan-start").isDisabled()).toBe(true);
    // Closed while scanning; the late answer does not reach the next opening.
    await page.keyboard.press("Escape");
    await page.getByTestId("scan-dialog").waitFor({ state: "detached" });
    await openScan(page);
    await settleCall(page, "scan_registry", { value: SCAN });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    expect(await page.getByTestId("scan-row").count()).toBe(0);
    expect(await page.getByTestId("scan-start").textContent()).toBe("Scan for installed apps");
    expect(errors).toEqual(["Scan failed: registry unreadable"]);
    await finish(o);
  });

  test("when the second of three fails the first stays, the third is not written, and adding again writes the first once more", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: library([]),
      answers: {
        scan_registry: { value: SCAN.slice(0, 3) },
        catalog_match: { error: "catalog unavailable" },
        upsert_item: [{ value: null }, { error: "disk full" }, { value: null }, { error: "disk full" }],
      },
    });
    const { page } = o;
    const errors = pageErrors(page);
    await scanned(o);
    await page.getByTestId("scan-add").click();
    await expect.poll(() => errors).toEqual(["Add failed: disk full"]);
    await expect.poll(() => page.getByTestId("scan-add").isDisabled()).toBe(false);
    expect(await page.getByTestId("scan-add").textContent()).toBe("Add Program/Game (3)");
    const names = async () => (await o.calls("upsert_item")).map((a) => (a!.item as { name: string }).name);
    expect(await names()).toEqual(["Star Rally", "Paint Box"]);
    expect((await o.calls("catalog_match")).length).toBe(2);
    await page.getByTestId("scan-add").click();
    await expect.poll(() => errors.length).toBe(2);
    expect(await names()).toEqual(["Star Rally", "Paint Box", "Star Rally", "Paint Box"]);
    const ids = (await o.calls("upsert_item")).map((a) => (a!.item as { id: string }).id);
    expect(ids[0]).not.toBe(ids[2]);
    expect(await page.getByTestId("scan-dialog").count()).toBe(1);
    await finish(o);
  });
});
