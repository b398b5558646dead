import { describe, expect, test } from "vitest";
import { en } from "../../src/i18n/en";
import { uninstallWording } from "../../src/library/uninstall/uninstallPlan";
import { cardMenuPosition, optionsMenuPosition, submenuLeft } from "../../src/ui/menuPlacement";

describe("menu placement in a 1280 × 800 window", () => {
  test.each([
    [100, 100, { left: 100, top: 100 }],
    [1270, 790, { left: 1280 - 232, top: 800 - 320 }],
    [1048, 480, { left: 1048, top: 480 }],
    [1049, 481, { left: 1048, top: 480 }],
  ])("card menu at (%i, %i)", (x, y, want) => {
    expect(cardMenuPosition(x, y, 1280, 800)).toEqual(want);
  });

  test.each([
    [100, 100, { left: 100, top: 100 }],
    [1270, 790, { left: 1280 - 260, top: 800 - 350 }],
  ])("options popup at (%i, %i)", (x, y, want) => {
    expect(optionsMenuPosition(x, y, 1280, 800)).toEqual(want);
  });

  test("a window smaller than the menu keeps it at the top-left corner", () => {
    expect(cardMenuPosition(50, 50, 200, 200)).toEqual({ left: 0, top: 0 });
  });

  // The submenu goes left once menu left + 224 + 4 > 1280 − 192 − 8, that is left > 852.
  test.each([
    [100, 100 + 228],
    [852, 852 + 228],
    [853, 853 - 196],
    [1048, 1048 - 196],
  ])("submenu beside a menu at %i", (left, want) => {
    expect(submenuLeft(left, 1280)).toBe(want);
  });
});

describe("uninstall confirmation wording", () => {
  test.each([
    ["store", "Uninstall $& Game?", "This permanently deletes", "/opt/x", "Delete", true, "uninstall"],
    ["uninstaller", "Uninstall $& Game?", "This launches the app's own uninstaller.", "/opt/x", "Uninstall", true, "uninstall"],
    ["something else", "Uninstall $& Game?", "This launches the app's own uninstaller.", "/opt/x", "Uninstall", true, "uninstall"],
    ["none", "No uninstaller found", "Vendelo couldn't find an uninstaller for $& Game and", undefined, "Hide from Launcher", false, "hide"],
  ])("method %s", (method, title, body, detail, confirm, danger, action) => {
    const w = uninstallWording(en, "$& Game", { method, target: "/opt/x", display: "/opt/x" });
    expect(w.title).toBe(title);
    expect(w.body.startsWith(body)).toBe(true);
    expect([w.detail, w.confirmLabel, w.danger, w.action]).toEqual([detail, confirm, danger, action]);
  });
});
