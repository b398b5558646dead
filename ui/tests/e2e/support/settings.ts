// Reaching the settings dialog and its pickers in a journey.
import type { Page } from "playwright-core";

export async function openSettings(page: Page): Promise<void> {
  await page.getByTestId("open-settings").click();
  await page.getByTestId("settings-dialog").waitFor();
}

export async function pickLanguage(page: Page, code: string): Promise<void> {
  await page.getByTestId("language-field").click();
  await page.getByTestId("language-" + code).click();
}

/** The palette editor, unfolded from its collapsed row when no custom theme is chosen. */
export async function showPalette(page: Page): Promise<void> {
  if ((await page.getByTestId("palette-editor").count()) === 0) await page.getByTestId("palette-expand").click();
  await page.getByTestId("palette-editor").waitFor();
}

/** Settles the oldest pending call of `cmd` that the stand-in holds. */
export function settle(page: Page, cmd: string, answer: { value?: unknown; error?: string }): Promise<void> {
  return page.evaluate(([c, a]) => (window as unknown as { __fake: { settle: (c: string, a: object) => void } }).__fake.settle(c as string, a as object), [cmd, answer] as const);
}

/** The page's console errors from now on. */
export function consoleErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  return errors;
}
