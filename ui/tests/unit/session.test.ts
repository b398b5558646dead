import { afterEach, describe, expect, test, vi } from "vitest";
import { displayName, profileUrl, SessionStore, signOut } from "../../src/session/sessionStore";

afterEach(() => {
  delete (window as { vendelo?: unknown }).vendelo;
  vi.restoreAllMocks();
});

function fakeInvoke(impl: (cmd: string) => Promise<unknown>) {
  const calls: string[] = [];
  (window as { vendelo?: unknown }).vendelo = {
    invoke: (cmd: string) => {
      calls.push(cmd);
      return impl(cmd);
    },
  };
  return calls;
}

describe("names and profile address", () => {
  test.each([
    [{ authenticated: true, user: { nickname: "Nick", username: "u", email: "e" } }, "Nick"],
    [{ authenticated: true, user: { username: "u", email: "e" } }, "u"],
    [{ authenticated: true, user: { email: "e" } }, "e"],
    [{ authenticated: true, user: {} }, ""],
    [{ authenticated: false }, "Guest"],
  ])("%j shows %j", (session, name) => {
    expect(displayName(session)).toBe(name);
  });

  test.each([
    [{ customUrl: "me", username: "u" }, "https://s/u/me"],
    [{ customUrl: "", username: "a b" }, "https://s/u/a%20b"],
    [{ nickname: "n/x" }, "https://s/u/n%2Fx"],
    [{}, "https://s"],
    [undefined, "https://s"],
  ])("%j opens %s", (user, url) => {
    expect(profileUrl("https://s", user)).toBe(url);
  });
});

describe("SessionStore", () => {
  test("one outstanding auth_session is shared; subscribers hear the answer", async () => {
    let answer!: (v: unknown) => void;
    const calls = fakeInvoke((_cmd) => (calls.length === 1 ? new Promise((r) => (answer = r)) : Promise.resolve({ authenticated: false })));
    const store = new SessionStore();
    const heard = vi.fn();
    store.subscribe(heard);
    const a = store.refresh();
    const b = store.refresh();
    expect(calls).toEqual(["auth_session"]);
    answer({ authenticated: true, user: { username: "u" } });
    await Promise.all([a, b]);
    expect(store.isKnown()).toBe(true);
    expect(store.current().user?.username).toBe("u");
    expect(heard).toHaveBeenCalledTimes(1);
    await store.refresh();
    expect(calls).toHaveLength(2);
  });

  test("a failed check counts as signed out and known", async () => {
    fakeInvoke(() => Promise.reject("refresh request failed"));
    const store = new SessionStore();
    await store.refresh();
    expect(store.current()).toEqual({ authenticated: false });
    expect(store.isKnown()).toBe(true);
  });

  test("sign-out signs out even when the command fails, and logs the prefix", async () => {
    fakeInvoke(() => Promise.reject("offline"));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const store = new SessionStore();
    store.signedIn({ username: "u" });
    await signOut(store);
    expect(store.current().authenticated).toBe(false);
    expect(error).toHaveBeenCalledWith("Logout failed:", "offline");
  });
});
