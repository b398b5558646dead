import { afterEach, describe, expect, test } from "vitest";
import { installUpdate, releaseDate, versionLine } from "../../src/update/updateState";

afterEach(() => {
  delete (window as { vendelo?: unknown }).vendelo;
});

describe("update dialog line", () => {
  test.each([
    ["0.1.11", { version: "0.2.0", date: "2026-01-01" }, "v0.1.11 → v0.2.0 · January 1, 2026"],
    ["", { version: "0.2.0", date: "2026-01-01" }, "v0.2.0 · January 1, 2026"],
    ["0.1.11", { version: "0.2.0", date: "" }, "v0.1.11 → v0.2.0"],
    ["0.1.11", { version: "0.2.0", date: null }, "v0.1.11 → v0.2.0"],
  ])("current %j and %j read %j", (current, info, line) => {
    expect(versionLine(current, info, "en")).toBe(line);
  });

  test.each([
    // Midnight in UTC keeps its day wherever the machine is.
    ["2026-12-16T00:00:00Z", "en", "December 16, 2026"],
    ["2026-12-16T00:00:00Z", "de", "16. Dezember 2026"],
    ["2026-12-16T00:00:00Z", "fr", "16 décembre 2026"],
    ["2026-12-16", "pt", "16 de dezembro de 2026"],
    ["2026-12-16T00:00:00Z", "ru", "16 декабря 2026 г."],
    // Not a date: shown as it came.
    ["next week", "de", "next week"],
    ["2026-13-45", "en", "2026-13-45"],
  ])("%j in %s reads %j", (date, language, text) => {
    expect(releaseDate(date, language)).toBe(text);
  });
});

describe("self-update", () => {
  test("a second request while one runs joins it instead of starting another; after a failure it can start again", async () => {
    const calls: string[] = [];
    let reject: (e: string) => void = () => {};
    (window as { vendelo?: unknown }).vendelo = {
      invoke: (cmd: string) => {
        calls.push(cmd);
        return new Promise((_, r) => (reject = r));
      },
    };
    const first = installUpdate();
    const second = installUpdate();
    expect(calls).toEqual(["download_and_install_update"]);
    reject("update integrity check failed");
    await expect(first).rejects.toBe("update integrity check failed");
    await expect(second).rejects.toBe("update integrity check failed");
    void installUpdate().catch(() => {});
    expect(calls).toHaveLength(2);
  });
});
