// A library for the journeys, and the pointer moves they make on it.
import type { Locator, Page } from "playwright-core";
import type { FakeLibrary } from "./fakeBridge";

export const SETTINGS = { language: "en", autoDetect: true, defaultCollection: "all", installerTheme: "standard", theme: "default", autoInstallUpdates: true, settingsVersion: 1 };

export function libItem(id: string, name: string, type: "GAME" | "APP", over: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id,
    name,
    type,
    gradient: ["#716ae7", "#9d98ef"],
    installPath: "/opt/" + id + "/run",
    source: "",
    hidden: false,
    addedAt: 1,
    installed: true,
    autoUpdate: true,
    version: "",
    ...over,
  };
}

export function library(items: Record<string, unknown>[], settings: Record<string, unknown> = {}): FakeLibrary {
  return { items, settings: { ...SETTINGS, ...settings } };
}

export function card(page: Page, gridKey: string, id: string): Locator {
  return page.locator(`[data-grid-key="${gridKey}"] [data-testid=sortable-card][data-item-id="${id}"]`);
}

async function centre(l: Locator): Promise<{ x: number; y: number }> {
  const box = await l.boundingBox();
  if (!box) throw new Error("not on screen");
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** A real drag: press on `from`, move in steps to `to` (a card or an offset), release. When
 *  `over` is given, the release waits until the section reports that card as the one under the
 *  dragged card ("" for none). */
export async function drag(page: Page, from: Locator, to: Locator | { dx: number; dy: number }, over?: string): Promise<void> {
  const start = await centre(from);
  const end = "dx" in to ? { x: start.x + to.dx, y: start.y + to.dy } : await centre(to);
  const section = from.locator("xpath=ancestor::*[@data-testid='library-grid']");
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + 4, start.y, { steps: 2 });
  await page.mouse.move(end.x, end.y, { steps: 12 });
  if (over !== undefined) {
    for (let i = 0; (await section.getAttribute("data-drag-over")) !== over; i++) {
      if (i > 200) throw new Error("the drag never got over " + over + " but " + (await section.getAttribute("data-drag-over")));
      await page.mouse.move(end.x + (i % 2), end.y, { steps: 1 });
    }
  }
  await page.mouse.up();
  // The dragged copy flies back to its place before the next drag can start.
  await page.getByTestId("drag-overlay").waitFor({ state: "detached" });
}

export function storedOrder(page: Page): Promise<Record<string, string[]> | null> {
  return page.evaluate(() => JSON.parse(localStorage.getItem("vendelo_order") ?? "null"));
}
