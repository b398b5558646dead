import { afterEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { CollectionStore } from "../../src/prefs/collectionStore";
import { useCollections } from "../../src/prefs/useCollections";

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

function Names({ store, testId }: { store: CollectionStore; testId: string }) {
  const { collections } = useCollections(store);
  return <span data-testid={testId}>{collections.map((c) => c.name + ":" + c.items.join("+")).join(",")}</span>;
}

const text = (id: string) => screen.getByTestId(id).textContent;

describe("collection store", () => {
  test("every reader sees each change at once, and storage is read once per change, not per draw", () => {
    const store = new CollectionStore();
    const getItem = vi.spyOn(Storage.prototype, "getItem");
    const reads = () => getItem.mock.calls.filter(([key]) => key === "vendelo_collections").length;
    const { rerender } = render(
      <>
        <Names store={store} testId="a" />
        <Names store={store} testId="b" />
      </>,
    );
    expect(reads()).toBe(1);
    for (let i = 0; i < 3; i++)
      rerender(
        <>
          <Names store={store} testId="a" />
          <Names store={store} testId="b" />
        </>,
      );
    expect(reads()).toBe(1);

    let id = "";
    act(() => {
      id = store.create(" Racing ").id;
    });
    expect([text("a"), text("b")]).toEqual(["Racing:", "Racing:"]);
    act(() => store.addItem(id, "g1"));
    act(() => store.rename(id, "Cars"));
    expect(text("b")).toBe("Cars:g1");
    act(() => store.delete(id));
    expect([text("a"), text("b")]).toEqual(["", ""]);
  });

  test("a write by another window is picked up from the storage event; other keys are ignored", () => {
    const store = new CollectionStore();
    render(<Names store={store} testId="a" />);
    const other = JSON.stringify({ customCollections: [{ id: "custom_1", name: "Elsewhere", items: [] }] });
    localStorage.setItem("vendelo_collections", other);
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "vendelo_theme" }));
    });
    expect(text("a")).toBe("");
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "vendelo_collections" }));
    });
    expect(text("a")).toBe("Elsewhere:");
  });
});
