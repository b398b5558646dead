import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";

afterEach(cleanup);

describe("Dialog", () => {
  // The animated part loads on the first open; the dialog must still appear and behave.
  test("a dialog that is never opened renders nothing; opened, it appears, and Escape and a backdrop press close it", async () => {
    // A fresh module: its animated part not loaded yet, as at the page's start.
    vi.resetModules();
    const { Dialog } = await import("../../src/ui/Dialog");
    const onClose = vi.fn();
    const { rerender } = render(
      <Dialog open={false} onClose={onClose} width={400} label="Rename">
        <input aria-label="name" />
      </Dialog>,
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    rerender(
      <Dialog open onClose={onClose} width={400} label="Rename">
        <input aria-label="name" />
      </Dialog>,
    );
    const dialog = await screen.findByRole("dialog", { name: "Rename" }, { timeout: 20000 });
    expect(dialog.style.width).toBe("400px");
    expect(screen.getByLabelText("name")).toBeTruthy();
    act(() => void fireEvent.keyDown(window, { key: "Escape" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(dialog);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
