import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { finish, openPage, useBrowserHarness, type Opened } from "./support/harness";
import { card, libItem, library } from "./support/library";

const harness = useBrowserHarness();
const viewport = { width: 1280, height: 1000 };

async function openEditor(o: Opened, id = "g1"): Promise<void> {
  await card(o.page, "all_all", id).click({ button: "right" });
  await o.page.getByTestId("card-menu-edit").click();
  await o.page.getByTestId("item-editor").waitFor();
}

const upserted = async (o: Opened) => (await o.calls("upsert_item")).map((a) => a?.item as Record<string, unknown>);

/** Art of the custom folder and what the stand-in names its copies. */
function art() {
  const c = harness.server.customDir;
  return {
    logo: c + "/games/logo.svg",
    object: c + "/games/object.svg",
    upload: c + "/games/upload.svg",
    copy: (n: number, slot = "logo", folder = "games") => `${c}/${folder}/g1_${slot}_${n}.svg`,
  };
}

function gameWithArt() {
  const a = art();
  return library([libItem("g1", "Star Rally", "GAME", { gradient: ["#112233", "#445566"], logoPath: a.logo, logoTransform: { scale: 2, x: 3, y: 4 }, objectPath: a.object })]);
}

const previewShows = (page: Page, slot: string) =>
  page
    .getByTestId("art-preview-" + slot)
    .locator("img")
    .evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0);

describe("item editor", () => {
  test("an upload copies at once but deletes nothing before Save; Save writes it with the neutral placement and then removes the replaced file", async () => {
    const a = art();
    const o = await openPage(harness.browser, harness.url, { library: gameWithArt(), dialogAnswers: [a.upload], viewport });
    const { page } = o;
    await openEditor(o);
    await page.getByTestId("art-upload-logo").click();
    await expect.poll(() => page.getByTestId("art-file-logo").textContent()).toBe("g1_logo_1.svg");
    expect((await o.state()).dialogs).toEqual([{ title: "Upload", filters: [{ name: "Image", extensions: ["png", "jpg", "jpeg", "webp", "gif", "svg"] }], multiple: false }]);
    expect(await o.calls("copy_asset")).toEqual([{ source: a.upload, itemId: "g1", assetType: "logo", itemType: "GAME" }]);
    expect(await o.calls("delete_asset")).toEqual([]);
    await expect.poll(() => previewShows(page, "logo")).toBe(true);
    // The live card shows the new logo too.
    await expect.poll(() => page.getByTestId("editor-preview").locator("img[alt='Star Rally']").getAttribute("src")).toContain(encodeURIComponent(a.upload));

    await page.getByTestId("editor-save").click();
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    const [record] = await upserted(o);
    expect(record.logoPath).toBe(a.copy(1));
    expect(record.logoTransform).toEqual({ scale: 1, x: 0, y: 0 });
    expect(record.objectPath).toBe(a.object);
    expect(await o.calls("delete_asset")).toEqual([{ path: a.logo }]);
    await finish(o);
  });

  test("Cancel after uploads removes only this editing's copies and writes nothing", async () => {
    const a = art();
    const o = await openPage(harness.browser, harness.url, { library: gameWithArt(), dialogAnswers: [a.upload, a.upload], viewport });
    const { page } = o;
    await openEditor(o);
    await page.getByTestId("art-upload-logo").click();
    await expect.poll(() => page.getByTestId("art-file-logo").textContent()).toBe("g1_logo_1.svg");
    await page.getByTestId("art-upload-object").click();
    await expect.poll(() => page.getByTestId("art-file-object").textContent()).toBe("g1_object_2.svg");
    await page.getByTestId("art-delete-logo").click();
    expect(await page.getByTestId("art-file-logo").textContent()).toBe("No Logo");
    await page.getByTestId("editor-cancel").click();
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    expect(await o.calls("upsert_item")).toEqual([]);
    await expect.poll(async () => (await o.calls("delete_asset")).map((c) => c?.path).sort()).toEqual([a.copy(1), a.copy(2, "object")]);
    // Reopening fills the editor from the record again.
    await openEditor(o);
    expect(await page.getByTestId("art-file-logo").textContent()).toBe("logo.svg");
    await finish(o);
  });

  test("wheel and drag place the art; Reset keeps a placement, Delete removes path and placement", async () => {
    const o = await openPage(harness.browser, harness.url, { library: gameWithArt(), viewport });
    const { page } = o;
    await openEditor(o);
    const object = page.getByTestId("art-preview-object");
    await expect.poll(() => previewShows(page, "object")).toBe(true);
    const box = (await object.boundingBox())!;
    await page.mouse.move(box.x + 50, box.y + 50);
    await page.mouse.wheel(0, 100);
    await page.mouse.down();
    await page.mouse.move(box.x + 75, box.y + 50, { steps: 5 });
    await page.mouse.up();
    // The page does not scroll under the wheel.
    expect(await page.getByTestId("item-editor").evaluate((e) => e.querySelector(".overflow-y-auto")!.scrollTop)).toBe(0);
    await page.getByTestId("art-reset-logo").click();
    await page.getByTestId("editor-save").click();
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    let [record] = await upserted(o);
    const t = record.objectTransform as { scale: number; x: number; y: number };
    expect(t.scale).toBeCloseTo(0.9, 9);
    expect(t.x).toBeCloseTo(27, 3);
    expect(t.y).toBe(0);
    expect(record.logoTransform).toEqual({ scale: 1, x: 0, y: 0 });

    await openEditor(o);
    await page.getByTestId("art-delete-object").click();
    expect(await page.getByTestId("art-file-object").textContent()).toBe("No Object/Character");
    await page.getByTestId("editor-save").click();
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    [, record] = await upserted(o);
    expect("objectPath" in record).toBe(false);
    expect("objectTransform" in record).toBe(false);
    expect(await o.calls("delete_asset")).toEqual([{ path: art().object }]);
    await finish(o);
  });

  test("dragging the logo preview by 25 pixels moves the logo 15 card pixels", async () => {
    const o = await openPage(harness.browser, harness.url, { library: gameWithArt(), viewport });
    const { page } = o;
    await openEditor(o);
    await expect.poll(() => previewShows(page, "logo")).toBe(true);
    const box = (await page.getByTestId("art-preview-logo").boundingBox())!;
    await page.mouse.move(box.x + 100, box.y + 30);
    await page.mouse.down();
    await page.mouse.move(box.x + 100, box.y + 55, { steps: 5 });
    await page.mouse.up();
    await page.getByTestId("editor-save").click();
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    const [record] = await upserted(o);
    const logo = record.logoTransform as { scale: number; x: number; y: number };
    expect([logo.scale, logo.x]).toEqual([2, 3]);
    // Pointer positions are fractional pixels; a thousandth of a card pixel is well below any fault.
    expect(logo.y).toBeCloseTo(19, 3);
    await finish(o);
  });

  test("a type change calls change_item_type before upsert_item and the logo stays stored", async () => {
    const o = await openPage(harness.browser, harness.url, { library: gameWithArt(), viewport });
    const { page } = o;
    await openEditor(o);
    await page.getByTestId("editor-type-APP").click();
    expect(await page.getByTestId("art-slot-logo").count()).toBe(0);
    await page.getByTestId("art-slot-icon").waitFor();
    expect(await page.getByTestId("dialog-title").textContent()).toBe("Edit: Star Rally");
    await page.getByTestId("editor-save").click();
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    const log = (await o.state()).log;
    expect(log.indexOf("change_item_type")).toBeLessThan(log.indexOf("upsert_item"));
    expect(await o.calls("change_item_type")).toEqual([{ id: "g1", newType: "APP" }]);
    const [record] = await upserted(o);
    expect(record.type).toBe("APP");
    expect(record.logoPath).toBe(art().logo);
    // The page reloads and the card is an application card now.
    await expect.poll(() => card(page, "apps_all", "g1").count()).toBe(1);
    await finish(o);
  });

  test("colour fields refuse text that is not a colour; a preset is marked only on exact text; a blank name cannot be saved", async () => {
    const o = await openPage(harness.browser, harness.url, { library: gameWithArt(), viewport });
    const { page } = o;
    await openEditor(o);
    const field = page.getByTestId("editor-color1").locator("input[type=text]");
    await field.fill("#12G");
    expect(await field.inputValue()).toBe("#112233");
    await page.getByTestId("gradient-preset").nth(1).click();
    expect(await field.inputValue()).toBe("#2b7fff");
    expect(await page.locator("[data-testid=gradient-preset][data-selected=true]").count()).toBe(1);
    await field.fill("#2B7FFF");
    expect(await page.locator("[data-testid=gradient-preset][data-selected=true]").count()).toBe(0);
    await page.getByTestId("editor-name").fill("   ");
    expect(await page.getByTestId("editor-save").isDisabled()).toBe(true);
    await page.getByTestId("editor-name").fill("  Star Rally II ");
    await page.getByTestId("editor-save").click();
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    const [record] = await upserted(o);
    expect(record.name).toBe("Star Rally II");
    expect(record.gradient).toEqual(["#2B7FFF", "#6eaaff"]);
    await finish(o);
  });

  test("Save writes over the current record, so a change made while the editor was open is kept", async () => {
    const o = await openPage(harness.browser, harness.url, { library: gameWithArt(), viewport });
    const { page } = o;
    await openEditor(o);
    await page.evaluate(() => {
      const item = (window as unknown as { __fake: { library: { items: Record<string, unknown>[] } } }).__fake.library.items[0];
      item.version = "2.0";
      item.installPath = "/opt/g1/v2/run";
    });
    await page.getByTestId("editor-name").fill("Renamed");
    await page.getByTestId("editor-save").click();
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    const [record] = await upserted(o);
    expect([record.name, record.version, record.installPath]).toEqual(["Renamed", "2.0", "/opt/g1/v2/run"]);
    await finish(o);
  });

  test("a failed save is written to the console and the editor stays open; Escape closes without saving", async () => {
    const o = await openPage(harness.browser, harness.url, {
      library: gameWithArt(),
      answers: { upsert_item: { error: "invalid args `item` for command `upsert_item`: bad" } },
      viewport,
    });
    const { page } = o;
    const errors: string[] = [];
    page.on("console", (m) => m.type() === "error" && !m.text().startsWith("Failed to load resource") && errors.push(m.text()));
    await openEditor(o);
    await page.getByTestId("editor-save").click();
    await expect.poll(() => errors).toEqual(["Save failed: invalid args `item` for command `upsert_item`: bad"]);
    expect(await page.getByTestId("item-editor").isVisible()).toBe(true);
    expect(await page.getByTestId("editor-save").textContent()).toBe("Save");
    await page.keyboard.press("Escape");
    await page.getByTestId("item-editor").waitFor({ state: "detached" });
    expect(await o.calls("upsert_item")).toHaveLength(1);
    await finish(o);
  });
});
