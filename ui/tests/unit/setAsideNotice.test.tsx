import { afterEach, describe, expect, test } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { EXTRA_TEXTS } from "../../src/i18n/extraTexts";
import { LanguageProvider } from "../../src/i18n/LanguageContext";
import { LANGUAGES } from "../../src/i18n/languages";
import { SetAsideNotice } from "../../src/library/SetAsideNotice";
import { mayInstallOnItsOwn } from "../../src/library/useLibraryStart";

const COPY = "/home/u/.local/share/Quorvane/Vendelo/custom/data.velk.unreadable-20261218T043814Z";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("the set-aside notice", () => {
  test.each(LANGUAGES.map((l) => l.code))("%s names the copy once, and the paused installs only while the settings are guesses", (code) => {
    localStorage.setItem("vendelo_language", code);
    let dismissed = 0;
    const { rerender } = render(
      <LanguageProvider>
        <SetAsideNotice path={COPY} settingsRead={false} onDismiss={() => dismissed++} />
      </LanguageProvider>,
    );
    const text = screen.getByTestId("set-aside-notice").textContent ?? "";
    expect(text).toContain(EXTRA_TEXTS[code].setAsideTitle);
    expect(text.split(COPY)).toHaveLength(2);
    expect(text).not.toMatch(/\{[^}]*\}/);
    expect(screen.getByTestId("set-aside-settings").textContent).not.toBe("");
    fireEvent.click(screen.getByTestId("set-aside-dismiss"));
    expect(dismissed).toBe(1);
    rerender(
      <LanguageProvider>
        <SetAsideNotice path={COPY} settingsRead onDismiss={() => {}} />
      </LanguageProvider>,
    );
    expect(screen.queryByTestId("set-aside-settings")).toBeNull();
  });

  test.each([
    [true, true, true],
    [true, false, false],
    [false, true, false],
    [undefined, true, true],
    [undefined, false, false],
  ])("automatic installation %s with settings read %s: may install on its own %s", (setting, settingsRead, may) => {
    expect(mayInstallOnItsOwn(setting, { setAsidePath: null, settingsRead })).toBe(may);
  });
});
