import { afterEach, describe, expect, test } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { ArtImage } from "../../src/library/card/ArtImage";

afterEach(cleanup);

const A = "https://bucket.test/vendelo/games/x.png";
const ICON = "https://icons.test/x.png";
const BUILT_IN = "https://page.test/games/x.png";
// Drawn hidden until loaded, so not found by role.
const image = () => document.querySelector("img");
const src = () => image()?.getAttribute("src");

describe("ArtImage walks its candidates", () => {
  test("each failure moves to the next source; after the last the fallback stands in", () => {
    render(<ArtImage candidates={[A, BUILT_IN]} alt="X" fallback={<span>X name</span>} />);
    expect(src()).toBe(A);
    fireEvent.error(image()!);
    expect(src()).toBe(BUILT_IN);
    fireEvent.error(image()!);
    expect(image()).toBeNull();
    expect(screen.getByText("X name")).toBeTruthy();
  });

  test("a failure that lands while the list grows (the executable's icon arriving) is not lost", () => {
    const { rerender } = render(<ArtImage candidates={[A, BUILT_IN]} alt="X" />);
    const img = image()!;
    // The error is handled by the image as drawn from the old list, in the same batch as
    // the new list: the walk must go on from the failed source, not fall back onto it (its
    // element would never fire again).
    act(() => {
      fireEvent.error(img);
      rerender(<ArtImage candidates={[A, ICON, BUILT_IN]} alt="X" />);
    });
    expect(src()).toBe(ICON);
    fireEvent.load(image()!);
    expect(image()!.style.visibility).not.toBe("hidden");
  });
});
