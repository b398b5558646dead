import { afterEach, describe, expect, test } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { Item, UninstallerInfo } from "../../src/library/item";
import { useUninstallFlow } from "../../src/library/uninstall/useUninstallFlow";
import { closeDialog, dialogItem, type DialogKind, type OpenDialog } from "../../src/main/openDialog";

const item = (id: string) => ({ id, name: id.toUpperCase() }) as Item;

describe("the open dialog", () => {
  const editor: OpenDialog = { kind: "editor", item: item("a") };
  test.each<[string, OpenDialog, DialogKind, OpenDialog]>([
    ["its own close ends the open dialog", { kind: "settings" }, "settings", null],
    // Import closes itself and opens the scan; its added-item timer may close it later.
    ["a late close of a dialog that handed over keeps the next one", { kind: "scan" }, "import", { kind: "scan" }],
    ["an item dialog's close ends it", editor, "editor", null],
    ["another item dialog's close keeps it", editor, "profiles", editor],
    ["a close with nothing open", null, "scan", null],
  ])("%s", (_name, open, closing, after) => {
    expect(closeDialog(open, closing)).toEqual(after);
  });

  test("an item dialog shows its item only while it is the one open", () => {
    expect(dialogItem(editor, "editor")?.id).toBe("a");
    expect(dialogItem(editor, "profiles")).toBeNull();
    expect(dialogItem({ kind: "import" }, "editor")).toBeNull();
  });
});

// find_uninstaller answers when the test says, one pending answer per item id.
function fakeBridge() {
  const answers = new Map<string, (plan: UninstallerInfo) => void>();
  const calls: [string, unknown][] = [];
  (window as { vendelo?: unknown }).vendelo = {
    invoke: (cmd: string, args: { id: string }) => {
      calls.push([cmd, args]);
      if (cmd !== "find_uninstaller") return Promise.resolve(null);
      return new Promise((resolve) => answers.set(args.id, resolve));
    },
    listen: () => Promise.resolve(() => {}),
  };
  const answer = (id: string, plan: UninstallerInfo) => act(async () => answers.get(id)!(plan));
  return { calls, answer };
}

afterEach(() => {
  delete (window as { vendelo?: unknown }).vendelo;
});

describe("the uninstall flow", () => {
  const none = { method: "none", target: "", display: "" };
  const store = { method: "store", target: "/opt/a", display: "/opt/a" };

  test("a plan without a way to uninstall offers to hide from the menu, and shows nothing from a link", async () => {
    const bridge = fakeBridge();
    const { result } = renderHook(() => useUninstallFlow(() => {}));
    act(() => result.current.start(item("a"), { uninstallOnly: true }));
    await bridge.answer("a", none);
    expect(result.current.pending).toBeNull();

    act(() => result.current.start(item("a")));
    await bridge.answer("a", none);
    expect(result.current.pending).toEqual({ item: item("a"), plan: none });
    act(() => result.current.confirm());
    await waitFor(() => expect(result.current.pending).toBeNull());
    expect(bridge.calls.at(-1)).toEqual(["set_item_hidden", { id: "a", hidden: true }]);
  });

  test("a later start's plan stays when an earlier start's answer arrives after it", async () => {
    const bridge = fakeBridge();
    let reloads = 0;
    const { result } = renderHook(() => useUninstallFlow(() => reloads++));
    act(() => result.current.start(item("a"), { uninstallOnly: true }));
    act(() => result.current.start(item("b"), { uninstallOnly: true }));
    await bridge.answer("b", store);
    await bridge.answer("a", store);
    expect(result.current.pending?.item.id).toBe("b");
    act(() => result.current.confirm());
    await waitFor(() => expect(reloads).toBe(1));
    expect(bridge.calls.at(-1)).toEqual(["uninstall_item", { id: "b", method: "store", target: "/opt/a" }]);
  });
});
