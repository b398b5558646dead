import { afterEach, describe, expect, test, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { LanguageProvider } from "../../src/i18n/LanguageContext";
import { StoreCard } from "../../src/store/StoreCard";
import type { StoreItem } from "../../src/store/storeItems";

afterEach(cleanup);

const item = {
  id: "g.rally",
  group: "games",
  name: "Star Rally",
  type: "GAME",
  gradient: ["#203040", "#4060a0"],
  cover: "",
  size: "12.5 MB",
  description: "About",
} as unknown as StoreItem;

function card(installed: boolean) {
  const onDownload = vi.fn();
  render(
    <LanguageProvider>
      <StoreCard item={item} installed={installed} onDownload={onDownload} />
    </LanguageProvider>,
  );
  return { el: screen.getByRole("button", { name: "Star Rally" }), onDownload };
}

describe("Store card by keyboard", () => {
  test("it is a focusable button named by the item", () => {
    const { el } = card(false);
    expect(el.tabIndex).toBe(0);
    el.focus();
    expect(document.activeElement).toBe(el);
  });

  test.each<[string, boolean, Partial<KeyboardEventInit>, number]>([
    ["Enter opens the installer", false, { key: "Enter" }, 1],
    ["Space opens the installer", false, { key: " " }, 1],
    ["a held key does not open it again", false, { key: "Enter", repeat: true }, 0],
    ["another key does nothing", false, { key: "a" }, 0],
    ["an installed card opens nothing", true, { key: "Enter" }, 0],
  ])("%s", (_name, installed, key, opened) => {
    const { el, onDownload } = card(installed);
    fireEvent.keyDown(el, key);
    expect(onDownload).toHaveBeenCalledTimes(opened);
  });

  test("a key on something inside the card is not the card's", () => {
    const { el, onDownload } = card(false);
    fireEvent.keyDown(el.querySelector("div")!, { key: "Enter" });
    expect(onDownload).not.toHaveBeenCalled();
  });
});
