import { afterEach, describe, expect, test } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { LanguageProvider } from "../../src/i18n/LanguageContext";
import { SettingsDialog } from "../../src/settings/SettingsDialog";
import { dialogSettings } from "../../src/settings/settingsModel";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

function dialog(settings: ReturnType<typeof dialogSettings>, calls: string[] = []) {
  return (
    <LanguageProvider>
      <SettingsDialog open settings={settings} collections={[]} onSaved={() => calls.push("saved")} onOpenScan={() => calls.push("scan")} onClose={() => calls.push("close")} />
    </LanguageProvider>
  );
}

const pressed = (id: string) => screen.getByTestId(id).getAttribute("aria-pressed");

describe("SettingsDialog", () => {
  test("new settings from the library while open replace the unsaved choices; the same values keep them", () => {
    const first = dialogSettings({ installerTheme: "standard", theme: "dark" });
    const view = render(dialog(first));
    fireEvent.click(screen.getByTestId("installer-theme-adaptive"));
    fireEvent.click(screen.getByTestId("auto-install-switch"));
    // A reload that brings the same settings (another object) changes nothing.
    view.rerender(dialog({ ...first }));
    expect(pressed("installer-theme-adaptive")).toBe("true");
    expect(screen.getByTestId("auto-install-switch").getAttribute("aria-checked")).toBe("false");
    view.rerender(dialog(dialogSettings({ installerTheme: "standard", theme: "purple" })));
    expect(pressed("installer-theme-standard")).toBe("true");
    expect(pressed("theme-purple")).toBe("true");
    expect(screen.getByTestId("auto-install-switch").getAttribute("aria-checked")).toBe("true");
  });

  test("the scan button closes the dialog before it asks for the scan", () => {
    const calls: string[] = [];
    render(dialog(dialogSettings({}), calls));
    fireEvent.click(screen.getByTestId("settings-scan"));
    expect(calls).toEqual(["close", "scan"]);
  });
});
