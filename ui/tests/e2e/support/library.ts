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

/** The quick drag of the window journey (ten moves 20 ms apart, from centre to centre) as a
 *  busy page receives it: the move that starts the drag and the next one arrive together,
 *  before the page has drawn anything of the drag. Then, with the pointer resting on `to`, waits
 *  until the section reports `to` as the card under it and the empty slot has opened under the
 *  pointer, and releases. */
export async function quickDrag(page: Page, from: Locator, to: Locator): Promise<void> {
  const start = await centre(from);
  const end = await centre(to);
  const toId = await to.getAttribute("data-item-id");
  const fromId = await from.getAttribute("data-item-id");
  const section = from.locator("xpath=ancestor::*[@data-testid='library-grid']");
  await from.evaluate(
    async (card, { start, end }) => {
      const send = (target: EventTarget, type: string, x: number, y: number) =>
        target.dispatchEvent(
          new PointerEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, buttons: 1, isPrimary: true, pointerId: 1, pointerType: "mouse" }),
        );
      const at = (i: number) => [start.x + ((end.x - start.x) * i) / 10, start.y + ((end.y - start.y) * i) / 10] as const;
      send(card, "pointerdown", start.x, start.y);
      send(document, "pointermove", ...at(1));
      send(document, "pointermove", ...at(2));
      for (let i = 3; i <= 10; i++) {
        await new Promise((ok) => setTimeout(ok, 20));
        send(document, "pointermove", ...at(i));
      }
    },
    { start, end },
  );
  const grid = await section.elementHandle();
  const settled = ({ grid, fromId, toId, end }: { grid: Element | null; fromId: string | null; toId: string | null; end: { x: number; y: number } }) => {
    const slot = grid?.querySelector(`[data-testid=sortable-card][data-item-id="${fromId}"]`)?.getBoundingClientRect();
    return grid?.getAttribute("data-drag-over") === toId && !!slot && slot.left <= end.x && end.x <= slot.right && slot.top <= end.y && end.y <= slot.bottom;
  };
  await page.waitForFunction(settled, { grid, fromId, toId, end }, { polling: "raf", timeout: 30000 }).catch(async () => {
    throw new Error(`the drag rests over ${await section.getAttribute("data-drag-over")}, not ${toId}, or its slot is not under the pointer`);
  });
  await page.evaluate(
    (end) =>
      document.dispatchEvent(
        new PointerEvent("pointerup", { bubbles: true, clientX: end.x, clientY: end.y, button: 0, buttons: 0, isPrimary: true, pointerId: 1, pointerType: "mouse" }),
      ),
    end,
  );
  await page.getByTestId("drag-overlay").waitFor({ state: "detached" });
}

export function storedOrder(page: Page): Promise<Record<string, string[]> | null> {
  return page.evaluate(() => JSON.parse(localStorage.getItem("vendelo_order") ?? "null"));
}
