import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { LanguageProvider } from "../../src/i18n/LanguageContext";
import { ItemEditor } from "../../src/library/editor/ItemEditor";
import { previewFactor } from "../../src/library/editor/placement";
import type { Item } from "../../src/library/item";

const notes: Item = { id: "notes", name: "Notes", type: "APP", gradient: ["#14b8a6", "#5eead4"], installPath: "/apps/notes.sh", iconPath: "/art/notes_icon.png" };

type Actable = typeof globalThis & { IS_REACT_ACT_ENVIRONMENT?: boolean };
const saved: Item[] = [];

beforeEach(() => {
  saved.length = 0;
  (window as { vendelo?: unknown }).vendelo = {
    invoke: (cmd: string, args?: { item?: Item }) => {
      if (cmd === "get_library") return Promise.resolve({ items: [notes] });
      if (cmd === "upsert_item" && args?.item) saved.push(args.item);
      return Promise.resolve(null);
    },
  };
  // jsdom has no pointer capture; the preview only needs the calls to exist.
  Element.prototype.setPointerCapture ??= () => {};
  Element.prototype.hasPointerCapture ??= () => false;
});

afterEach(() => {
  (globalThis as Actable).IS_REACT_ACT_ENVIRONMENT = true;
  cleanup();
  delete (window as { vendelo?: unknown }).vendelo;
});

/** Events sent the way a busy window delivers them: each handled at once, with React's
 *  renders for pointer moves and the wheel still to come when the next event arrives. */
function unrendered(send: () => void) {
  (globalThis as Actable).IS_REACT_ACT_ENVIRONMENT = false;
  send();
}

function pointer(target: Element, type: string, clientX: number) {
  target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY: 50, button: 0 }));
}

async function openEditor() {
  render(
    <LanguageProvider>
      <ItemEditor item={notes} open onClose={() => {}} onSaved={() => {}} />
    </LanguageProvider>,
  );
  return { box: await screen.findByTestId("art-preview-icon"), save: screen.getByTestId("editor-save") };
}

describe("ItemEditor art placement", () => {
  test("a box with art shows the item's gradient behind it, as the card does; an empty box shows none", async () => {
    const { box } = await openEditor();
    // Top colour first; "to bottom" is the default direction the style reads back without.
    expect(box.style.background).toMatch(/^linear-gradient\((to bottom, )?rgb\(94, 234, 212\), rgb\(20, 184, 166\)\)$/);
    expect(screen.getByTestId("art-preview-object").style.background).toBe("");
  });

  test("a save clicked before the drag's last moves are drawn stores where the drag ended", async () => {
    const { box, save } = await openEditor();
    unrendered(() => {
      pointer(box, "pointerdown", 100);
      for (const x of [111, 122, 133, 144]) pointer(box, "pointermove", x);
      pointer(box, "pointerup", 144);
      save.click();
    });
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0].iconTransform?.x).toBeCloseTo(44 / previewFactor("icon"), 9);
    expect(saved[0].iconTransform?.scale).toBe(1);
  });

  test("wheel steps that come faster than renders each scale the art", async () => {
    const { box, save } = await openEditor();
    unrendered(() => {
      for (let i = 0; i < 3; i++) box.dispatchEvent(new WheelEvent("wheel", { deltaY: 100, bubbles: true, cancelable: true }));
      save.click();
    });
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0].iconTransform?.scale).toBeCloseTo(0.9 ** 3, 9);
  });
});
