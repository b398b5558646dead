import { describe, expect, test } from "vitest";
import { dropTarget } from "../../src/library/grid/dropTarget";

// Two rows of three 168 x 216 cards, 16 pixels apart side by side and 64 between rows.
const box = (col: number, row: number) => ({ left: col * 184, top: row * 280, width: 168, height: 216 });
const cards = [
  { id: "a", box: box(0, 0) },
  { id: "b", box: box(1, 0) },
  { id: "c", box: box(2, 0) },
  { id: "d", box: box(0, 1) },
  { id: "e", box: box(1, 1) },
  { id: "f", box: box(2, 1) },
];
const held = (dx: number, dy: number) => ({ dx, dy, width: 168, height: 216 });
const middle = held(84, 108);

describe("the card a drag is over", () => {
  test.each([
    ["the pointer on a card's centre", { x: 184 + 84, y: 108 }, middle, "b"],
    ["the first card", { x: 84, y: 108 }, middle, "a"],
    ["the last card", { x: 368 + 84, y: 280 + 108 }, middle, "f"],
    ["just short of halfway to the next card", { x: 84 + 91, y: 108 }, middle, "a"],
    ["just past halfway", { x: 84 + 93, y: 108 }, middle, "b"],
    // Held by its left edge, the dragged card covers more of "c" than of "b" and its centre is
    // nearer c's; the pointer is on "b".
    ["held near the edge, the pointer decides", { x: 184 + 100, y: 108 }, held(4, 108), "b"],
    // The pointer is nearer the upper row's centre, but the card held by its top touches only the lower row.
    ["a card the dragged card does not touch is never chosen", { x: 84, y: 245 }, held(84, 5), "d"],
    ["beyond every card", { x: 1000, y: 108 }, middle, null],
    ["below every card", { x: 84, y: 1000 }, middle, null],
  ] as const)("%s", (_, pointer, grab, expected) => {
    expect(dropTarget(pointer, grab, cards)).toBe(expected);
  });
});
