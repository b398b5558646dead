// Helpers of the card-menu, banner, status and scan journeys.
import type { Page } from "playwright-core";

/** The page's console errors from now on, without the browser's own notes of art that is not there. */
export function pageErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on("console", (m) => m.type() === "error" && !m.text().startsWith("Failed to load resource") && errors.push(m.text()));
  return errors;
}

/** Answers the oldest call of `cmd` the stand-in holds back. */
export function settleCall(page: Page, cmd: string, answer: { value?: unknown; error?: string }): Promise<void> {
  return page.evaluate(([c, a]) => (window as unknown as { __fake: { settle: (c: string, a: object) => void } }).__fake.settle(c as string, a as object), [cmd, answer] as const);
}
