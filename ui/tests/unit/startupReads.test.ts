import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { renderHook, waitFor } from "@testing-library/react";

// Fresh modules per test: the reads sent at start are module state.
async function load() {
  const reads = await import("../../src/native/startupReads");
  const { useLibrary } = await import("../../src/library/useLibrary");
  const { SessionStore } = await import("../../src/session/sessionStore");
  return { ...reads, useLibrary, SessionStore };
}

const library = { items: [{ id: "a", name: "A" }], settings: {} };

function fakeBridge(answers: Record<string, () => Promise<unknown>>) {
  const calls: string[] = [];
  (window as { vendelo?: unknown }).vendelo = {
    invoke: (cmd: string) => {
      calls.push(cmd);
      return (answers[cmd] ?? (() => Promise.resolve(null)))();
    },
    listen: () => Promise.resolve(() => {}),
  };
  return calls;
}

beforeEach(() => vi.resetModules());
afterEach(() => {
  delete (window as { vendelo?: unknown }).vendelo;
});

describe("reads sent at start", () => {
  test("the main view's hooks take the reads sent at start instead of sending them again", async () => {
    const calls = fakeBridge({
      get_library: () => Promise.resolve(library),
      auth_session: () => Promise.resolve({ authenticated: true, user: { username: "u" } }),
    });
    const { sendStartupReads, useLibrary, SessionStore } = await load();
    sendStartupReads();
    expect(calls).toEqual(["auth_session", "get_library", "refresh_catalog"]);

    const session = await new SessionStore().refresh();
    expect(session.user?.username).toBe("u");
    const { result } = renderHook(() => useLibrary());
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(result.current.items.map((i) => i.id)).toEqual(["a"]);
    // Only the catalog refresh's own reload reads the library again.
    await waitFor(() => expect(calls.filter((c) => c === "get_library")).toHaveLength(2));
    expect(calls.filter((c) => c !== "get_library")).toEqual(["auth_session", "refresh_catalog"]);

    // Taken once: a later refresh asks the native side again.
    await new SessionStore().refresh();
    expect(calls.filter((c) => c === "auth_session")).toHaveLength(2);
  });

  test("the installer window sends none, and its readers ask for themselves", async () => {
    const calls = fakeBridge({});
    const { takeStartupRead, SessionStore } = await load();
    window.history.replaceState(null, "", "/index.html?view=installer&vdpkg=%2Ftmp%2Fa.vdpkg");
    try {
      await import("../../src/startReads");
    } finally {
      window.history.replaceState(null, "", "/");
    }
    expect(calls).toEqual([]);
    expect(takeStartupRead("get_library")).toBeNull();
    await new SessionStore().refresh();
    expect(calls).toEqual(["auth_session"]);
  });

  test("a read that failed reaches its taker; one nobody takes is no unhandled rejection", async () => {
    fakeBridge({
      get_library: () => Promise.reject("cannot read data.velk"),
      refresh_catalog: () => Promise.reject("offline"),
      auth_session: () => Promise.reject("no keyring"),
    });
    const { sendStartupReads, useLibrary } = await load();
    vi.spyOn(console, "error").mockImplementation(() => {});
    sendStartupReads();
    const { result } = renderHook(() => useLibrary());
    await waitFor(() => expect(result.current.error).toBe("cannot read data.velk"));
    // auth_session is never taken here; the test run fails on an unhandled rejection.
    await new Promise((r) => setTimeout(r, 0));
  });
});
