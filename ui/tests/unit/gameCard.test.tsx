import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { artState } from "../../src/library/card/artState";
import { estimatedLines, GameCard, titleFit, titleVeil } from "../../src/library/card/GameCard";
import type { Item } from "../../src/library/item";
import { contrastRatio, over, parseHex, type Rgb } from "../../src/theme/readableColors";

const game = (name: string, extra: Partial<Item> = {}): Item => ({ id: "g" + name.length, name, type: "GAME", gradient: ["#1e1b4b", "#312e81"], installPath: "", ...extra });

beforeEach(() => {
  (window as { vendelo?: unknown }).vendelo = { invoke: () => Promise.resolve(null) };
});
afterEach(() => {
  cleanup();
  delete (window as { vendelo?: unknown }).vendelo;
});

describe("where the walk over art sources stands", () => {
  const cases: [string, string[], string[], string | null, ReturnType<typeof artState>][] = [
    ["no sources", [], [], null, { src: null, phase: "none" }],
    ["the first on its way", ["a", "b"], [], null, { src: "a", phase: "loading" }],
    ["the next after a failure", ["a", "b"], ["a"], null, { src: "b", phase: "loading" }],
    ["loaded", ["a", "b"], ["a"], "b", { src: "b", phase: "loaded" }],
    ["every source failed", ["a", "b"], ["a", "b"], null, { src: null, phase: "none" }],
    // The list changed (the executable's icon came first): a load of the old source says nothing of the new.
    ["a new first source after an earlier load", ["icon", "a"], [], "a", { src: "icon", phase: "loading" }],
  ];
  test.each(cases)("%s", (_name, sources, failed, loaded, state) => {
    expect(artState(sources, new Set(failed), loaded)).toEqual(state);
  });
});

describe("how a card's title fits", () => {
  test.each([
    // A game's name may take the card's height: 192 px of room.
    ["a game's short name", game("Program 10"), false, { size: 18, lines: 8 }],
    ["a game's long name", game("Chronicles of the Forgotten Realm"), false, { size: 12, lines: 12 }],
    // Above the 116 px icon box: 60 px; above the 72 px stand-in and its gap: 96 px.
    ["an application's title over its icon", game("Notes", { type: "APP" }), true, { size: 24, lines: 2 }],
    ["an application's title with no icon yet", game("Notes", { type: "APP" }), false, { size: 24, lines: 3 }],
    ["a long application title with no icon", game("Orchestral Workstation", { type: "APP" }), false, { size: 16, lines: 4 }],
  ])("%s", (_name, item, iconShown, fit) => {
    expect(titleFit(item, iconShown)).toMatchObject(fit);
  });

  test.each([
    ["one word", "Notes", 1],
    ["words moved whole to the next line", "aaaa bbbb cccc", 3],
    ["words that share a line", "aa bb cc dd", 2],
    ["a word longer than a line is broken", "abcdefghijkl", 3],
    ["white space only", "   ", 1],
  ])("estimates %s", (_name, name, lines) => {
    // Five glyphs to a line: 5 x 0.65 x 20 px = 65 px.
    expect(estimatedLines(name, 20, 70)).toBe(lines);
  });
});

describe("the veil under a white title", () => {
  const WHITE: Rgb = [255, 255, 255];
  const veilAlpha = (css: string) => (css === "" ? 0 : Number(css.slice(css.lastIndexOf(",") + 1, -1)));
  test.each([
    ["light yellow", ["#fde047", "#fef08a"], true],
    ["near white", ["#ffffff", "#f8fafc"], true],
    ["dark indigo", ["#1e1b4b", "#312e81"], false],
    // Light only at the bottom, far below a short title.
    ["dark top, light bottom", ["#fef9c3", "#111827"], false],
  ] as const)("on %s", (_name, gradient, veiled) => {
    const fit = titleFit(game("Cyberpunk 2077", { type: "APP" }), true);
    const veil = titleVeil("Cyberpunk 2077", fit, gradient);
    expect(veil !== "").toBe(veiled);
    const top = parseHex(gradient[1])!;
    expect(contrastRatio(WHITE, over([0, 0, 0], veilAlpha(veil), top))).toBeGreaterThanOrEqual(4.5);
  });
});

describe("GameCard names every card", () => {
  const title = () => screen.queryByTestId("card-title");
  const logo = () => document.querySelector("[data-testid=game-card] img") as HTMLImageElement | null;
  const lineClamp = (el: HTMLElement) => /-webkit-line-clamp:\s*(\d+)/.exec(el.getAttribute("style") ?? "")?.[1];

  test("a game's name stands while its logo is tried, goes when one loads, and returns on a reload", () => {
    const item = game("Program 10", { logoPath: "/art/logo.png" });
    const { unmount } = render(<GameCard item={item} />);
    expect(title()?.textContent).toBe("Program 10");
    expect(logo()?.style.visibility).toBe("hidden");
    fireEvent.load(logo()!);
    expect(title()).toBeNull();
    expect(logo()?.style.visibility).not.toBe("hidden");
    unmount();
    render(<GameCard item={item} />);
    expect(title()?.textContent).toBe("Program 10");
  });

  test("a game whose every logo fails shows its whole name over the lines the card holds", () => {
    render(<GameCard item={game("Program 10", { logoPath: "/art/missing.png" })} />);
    fireEvent.error(logo()!);
    expect(logo()).toBeNull();
    expect(title()?.textContent).toBe("Program 10");
    expect(lineClamp(title()!)).toBe("8");
    // Not inside the 44 px logo box, which clips.
    expect(title()!.closest(".overflow-hidden.h-\\[44px\\]")).toBeNull();
  });

  test("an application's title takes more lines until its icon has loaded", () => {
    render(<GameCard item={game("Notes", { type: "APP", iconPath: "/art/notes.png" })} />);
    expect(lineClamp(title()!)).toBe("3");
    fireEvent.load(document.querySelector("img[src*=notes]")!);
    expect(lineClamp(title()!)).toBe("2");
  });

  test("a title on a light gradient stays white on a veil; on a dark one it has none", () => {
    const { rerender } = render(<GameCard item={game("Cyberpunk 2077", { gradient: ["#fde047", "#fef08a"] })} />);
    expect(title()!.className).toContain("text-white");
    expect(title()!.style.backgroundColor).toMatch(/^rgba\(0, 0, 0, 0\.\d+\)$/);
    rerender(<GameCard item={game("Cyberpunk 2077")} />);
    expect(title()!.style.backgroundColor).toBe("");
  });
});
