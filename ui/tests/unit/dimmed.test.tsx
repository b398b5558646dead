import { afterEach, describe, expect, test } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { DIMMED_GRADIENTS_EVENT, useDimmedGradients } from "../../src/theme/useDimmedGradients";

function Probe() {
  return <span>{useDimmedGradients() ? "dim" : "bright"}</span>;
}

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("useDimmedGradients", () => {
  test("starts from the stored flag and follows the change event, its detail first", () => {
    localStorage.setItem("vendelo_dimmed_gradients", "true");
    render(<Probe />);
    expect(screen.getByText("dim")).toBeTruthy();
    act(() => {
      window.dispatchEvent(new CustomEvent(DIMMED_GRADIENTS_EVENT, { detail: false }));
    });
    expect(screen.getByText("bright")).toBeTruthy();
    act(() => {
      window.dispatchEvent(new Event(DIMMED_GRADIENTS_EVENT));
    });
    expect(screen.getByText("dim")).toBeTruthy();
  });
});
