import { afterEach, describe, expect, test, vi } from "vitest";
import { useRef, useState, type ReactNode } from "react";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { DndContext } from "@dnd-kit/core";
import { SortableContext } from "@dnd-kit/sortable";
import { LanguageProvider } from "../../src/i18n/LanguageContext";
import { SortableCard } from "../../src/library/grid/LibraryGrid";
import type { Item } from "../../src/library/item";
import { SettingsDialog } from "../../src/settings/SettingsDialog";
import { dialogSettings } from "../../src/settings/settingsModel";
import { cycleFrom } from "../../src/ui/keyLayers";
import { useDismiss } from "../../src/ui/useDismiss";
import { useFocusTrap } from "../../src/ui/useFocusTrap";

afterEach(cleanup);

const active = () => document.activeElement as HTMLElement;
const tab = (shiftKey = false) => act(() => void fireEvent.keyDown(active(), { key: "Tab", shiftKey }));
const escape = () => act(() => void fireEvent.keyDown(active(), { key: "Escape" }));
// The focus goes back once the event that closed the dialog is over.
const afterEvent = () => act(() => new Promise<void>((done) => setTimeout(done, 0)));

describe("Tab order", () => {
  test.each<[string, string | null, boolean, string[]]>([
    ["forwards from the middle, wrapping", "b", false, ["c", "a", "b"]],
    ["forwards from the last, to the first", "c", false, ["a", "b", "c"]],
    ["backwards from the first, to the last", "a", true, ["c", "b", "a"]],
    ["from outside, the first", null, false, ["a", "b", "c"]],
    ["from outside backwards, the last", null, true, ["c", "b", "a"]],
  ])("%s", (_name, from, backwards, order) => {
    expect(cycleFrom(["a", "b", "c"], from, backwards)).toEqual(order);
  });
});

/** A panel with a list inside that closes on Escape first, and a second panel it opens. */
function Panel({ name, onClose, children }: { name: string; onClose: () => void; children?: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useFocusTrap(ref, true, onClose);
  return (
    <div ref={ref} role="dialog" aria-label={name}>
      {children}
    </div>
  );
}

function Picker() {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, () => setOpen(false), { open });
  return (
    <div ref={ref}>
      <button onClick={() => setOpen(true)}>pick</button>
      {open && <div role="listbox" />}
    </div>
  );
}

function Page({ onClose }: { onClose: (name: string) => void }) {
  const [outer, setOuter] = useState(false);
  const [inner, setInner] = useState(false);
  const close = (name: string, set: (open: boolean) => void) => () => {
    onClose(name);
    set(false);
  };
  return (
    <>
      <button onClick={() => setOuter(true)}>open</button>
      <button>behind</button>
      {outer && (
        <Panel name="outer" onClose={close("outer", setOuter)}>
          <button>first</button>
          <button disabled>disabled</button>
          <Picker />
          <span tabIndex={-1}>not a stop</span>
          <div hidden>
            <button>hidden</button>
          </div>
          <button onClick={() => setInner(true)}>more</button>
        </Panel>
      )}
      {inner && (
        <Panel name="inner" onClose={close("inner", setInner)}>
          <button>only</button>
        </Panel>
      )}
    </>
  );
}

describe("a dialog owns the keyboard", () => {
  test("it takes the focus, Tab wraps both ways over its own stops, Escape closes the top layer only, and the focus goes back", async () => {
    const closed: string[] = [];
    render(<Page onClose={(n) => closed.push(n)} />);
    const opener = screen.getByText("open");
    opener.focus();
    fireEvent.click(opener);
    const outer = screen.getByRole("dialog", { name: "outer" });
    expect(active()).toBe(outer);

    const stops: string[] = [];
    for (let i = 0; i < 4; i++) {
      tab();
      stops.push(active().textContent!);
    }
    expect(stops).toEqual(["first", "pick", "more", "first"]);
    tab(true);
    expect(active().textContent).toBe("more");
    tab(true);
    tab(true);
    tab(true);
    expect(active().textContent).toBe("more");

    // Escape with the list open closes the list and leaves the dialog.
    tab(true);
    fireEvent.click(active());
    expect(screen.getByRole("listbox")).toBeTruthy();
    escape();
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(closed).toEqual([]);

    // A dialog opened from it takes the keyboard; closing it gives the focus back inside the first.
    const more = screen.getByText("more");
    more.focus();
    fireEvent.click(more);
    expect(active()).toBe(screen.getByRole("dialog", { name: "inner" }));
    tab();
    tab();
    expect(active().textContent).toBe("only");
    escape();
    expect(closed).toEqual(["inner"]);
    await afterEvent();
    expect(active()).toBe(more);

    escape();
    expect(closed).toEqual(["inner", "outer"]);
    await afterEvent();
    expect(active()).toBe(opener);
  });

  test("the focus sent behind it comes back, and keys aimed behind it go nowhere", () => {
    const closed: string[] = [];
    const pressed = vi.fn();
    render(
      <div onKeyDown={pressed}>
        <Page onClose={(n) => closed.push(n)} />
      </div>,
    );
    fireEvent.click(screen.getByText("open"));
    const behind = screen.getByText("behind");
    behind.focus();
    expect(active()).toBe(screen.getByRole("dialog", { name: "outer" }));
    fireEvent.keyDown(behind, { key: "Enter" });
    expect(pressed).not.toHaveBeenCalled();
    // Tab from behind lands inside; Escape from behind still closes the dialog.
    act(() => void fireEvent.keyDown(behind, { key: "Tab" }));
    expect(active().textContent).toBe("first");
    act(() => void fireEvent.keyDown(document.body, { key: "Escape" }));
    expect(closed).toEqual(["outer"]);
    fireEvent.keyDown(behind, { key: "Enter" });
    expect(pressed).toHaveBeenCalledTimes(1);
  });
});

const game: Item = { id: "g1", name: "Star Rally", type: "GAME", gradient: ["#222222", "#444444"], installPath: "/opt/g1/run" };

function Library({ settingsOpen, onLaunch, onClose }: { settingsOpen: boolean; onLaunch: (item: Item) => void; onClose: () => void }) {
  return (
    <LanguageProvider>
      <DndContext>
        <SortableContext items={["g1"]}>
          <SortableCard item={game} dimmed={false} position={{ left: 0, top: 0 }} onClick={onLaunch} onContextMenu={() => {}} />
        </SortableContext>
      </DndContext>
      <SettingsDialog open={settingsOpen} settings={dialogSettings({})} collections={[]} onSaved={() => {}} onOpenScan={() => {}} onClose={onClose} />
    </LanguageProvider>
  );
}

describe("the library behind Settings", () => {
  test("Enter and Space on a card behind an open Settings launch nothing; Escape closes Settings as its X does, and the card launches again", async () => {
    const launched = vi.fn();
    const onClose = vi.fn();
    const view = render(<Library settingsOpen={false} onLaunch={launched} onClose={onClose} />);
    const card = screen.getByTestId("sortable-card");
    card.focus();
    view.rerender(<Library settingsOpen onLaunch={launched} onClose={onClose} />);
    const settings = await screen.findByRole("dialog");
    expect(settings.contains(active())).toBe(true);
    fireEvent.keyDown(card, { key: "Enter" });
    fireEvent.keyDown(card, { key: " " });
    card.focus();
    expect(settings.contains(active())).toBe(true);
    fireEvent.keyDown(card, { key: "Enter" });
    expect(launched).not.toHaveBeenCalled();

    escape();
    expect(onClose).toHaveBeenCalledTimes(1);
    view.rerender(<Library settingsOpen={false} onLaunch={launched} onClose={onClose} />);
    await afterEvent();
    expect(active()).toBe(card);
    fireEvent.keyDown(card, { key: "Enter" });
    expect(launched).toHaveBeenCalledTimes(1);
  });
});
