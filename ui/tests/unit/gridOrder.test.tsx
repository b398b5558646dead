import { afterEach, describe, expect, test } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { useGridOrder } from "../../src/library/grid/useGridOrder";
import { EXTRA_TEXTS } from "../../src/i18n/extraTexts";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("a section's order follows its key", () => {
  test("every render under a new key shows that key's order, and a change is stored under the key it was made for", () => {
    localStorage.setItem("vendelo_order", JSON.stringify({ all_all: ["b", "a"], games_all: ["y", "x"] }));
    const seen: [string, string[]][] = [];
    let save: (ids: string[]) => void = () => {};
    function Probe({ k }: { k: string }) {
      const [order, set] = useGridOrder(k);
      seen.push([k, order]);
      save = set;
      return null;
    }
    const { rerender } = render(<Probe k="all_all" />);
    act(() => save(["a", "b"]));
    rerender(<Probe k="games_all" />);
    rerender(<Probe k="all_all" />);
    expect(seen.filter(([k]) => k === "games_all").every(([, o]) => o.join() === "y,x")).toBe(true);
    expect(seen.at(-1)).toEqual(["all_all", ["a", "b"]]);
    expect(JSON.parse(localStorage.getItem("vendelo_order")!)).toEqual({ all_all: ["a", "b"], games_all: ["y", "x"] });
  });
});

describe("texts beside the key table", () => {
  test.each(Object.entries(EXTRA_TEXTS))('%s: the error lead-in ends with ": ", nothing is empty', (_, texts) => {
    expect(texts.libraryLoadError.endsWith(": ")).toBe(true);
    expect(texts.retry.trim()).not.toBe("");
  });
});
