import { describe, expect, test } from "vitest";
import { finish, openPage, useBrowserHarness } from "./support/harness";

const harness = useBrowserHarness();

const signedIn = (user: Record<string, unknown>) => ({ auth_session: { value: { authenticated: true, user } } });

describe("account block", () => {
  test.each([
    [{ nickname: "Nick", username: "user", email: "e@x.test" }, "Nick"],
    [{ username: "user", email: "e@x.test" }, "user"],
    [{ email: "e@x.test" }, "e@x.test"],
    [{}, ""],
  ])("signed in as %j shows the name %j and Online", async (user, name) => {
    const o = await openPage(harness.browser, harness.url, { answers: signedIn(user) });
    await expect.poll(() => o.page.getByTestId("account-status").textContent()).toBe("Online");
    expect(await o.page.getByTestId("account-name").textContent()).toBe(name);
    await finish(o);
  });

  test("a failing session check shows Guest", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { auth_session: { error: "refresh request failed" } } });
    await expect.poll(async () => (await o.calls("auth_session")).length).toBe(1);
    expect(await o.page.getByTestId("account-name").textContent()).toBe("Guest");
    await finish(o);
  });

  test("a click opens the profile by custom URL, else user name; sign-out does not open it", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: signedIn({ customUrl: "", username: "a b", nickname: "N" }) });
    const { page } = o;
    await expect.poll(() => page.getByTestId("account-status").textContent()).toBe("Online");
    await page.getByTestId("account-block").click();
    expect(await o.calls("open_url")).toEqual([{ url: "https://site.test/u/a%20b" }]);
    await page.getByTestId("account-block").hover();
    await page.locator('button[aria-label="Sign out"]').click();
    await expect.poll(() => page.getByTestId("account-name").textContent()).toBe("Guest");
    expect(await o.calls("auth_logout")).toHaveLength(1);
    expect(await o.calls("open_url")).toHaveLength(1);
    await finish(o);
  });

  test("Enter on the block opens the profile; Enter on the focused sign-out button only signs out", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: signedIn({ username: "u" }) });
    const { page } = o;
    await expect.poll(() => page.getByTestId("account-status").textContent()).toBe("Online");
    await page.getByTestId("account-block").focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => o.calls("open_url")).toEqual([{ url: "https://site.test/u/u" }]);
    await page.locator('button[aria-label="Sign out"]').focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByTestId("account-name").textContent()).toBe("Guest");
    expect(await o.calls("auth_logout")).toHaveLength(1);
    expect(await o.calls("open_url")).toHaveLength(1);
    await finish(o);
  });

  test("a failed sign-out still signs out", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { ...signedIn({ nickname: "N" }), auth_logout: { error: "network down" } } });
    const { page } = o;
    await expect.poll(() => page.getByTestId("account-name").textContent()).toBe("N");
    await page.getByTestId("account-block").hover();
    await page.locator('button[aria-label="Sign out"]').click();
    await expect.poll(() => page.getByTestId("account-name").textContent()).toBe("Guest");
    await finish(o);
  });
});

describe("sign-in dialog", () => {
  test("password sign-in sends the trimmed identifier and the password as typed, then signs in", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { auth_login: { value: { nickname: "Zed", email: "z@x.test" } } } });
    const { page } = o;
    await page.getByTestId("account-block").click();
    const id = page.getByLabel("Email или username");
    await expect.poll(() => id.evaluate((e) => e === document.activeElement)).toBe(true);
    await id.fill("  zed@x.test ");
    await page.getByLabel("Enter password").fill(" pw ");
    await page.getByLabel("Enter password").press("Enter");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    expect(await o.calls("auth_login")).toEqual([{ credentials: { identifier: "zed@x.test", password: " pw " } }]);
    await expect.poll(() => page.getByTestId("account-name").textContent()).toBe("Zed");
    expect(await page.getByTestId("account-status").textContent()).toBe("Online");
    await finish(o);
  });

  test("Enter in the identifier field with an empty password does nothing", async () => {
    const o = await openPage(harness.browser, harness.url);
    const { page } = o;
    await page.getByTestId("account-block").click();
    await page.getByLabel("Email или username").fill("zed");
    await page.getByLabel("Email или username").press("Enter");
    expect(await page.getByTestId("signin-submit").isDisabled()).toBe(true);
    expect(await o.calls("auth_login")).toHaveLength(0);
    await finish(o);
  });

  test("a rejected sign-in shows the error verbatim, keeps the fields, and shows ... while busy", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { auth_login: { pending: true } } });
    const { page } = o;
    await page.getByTestId("account-block").click();
    await page.getByLabel("Email или username").fill("zed");
    await page.getByLabel("Enter password").fill("bad");
    await page.getByTestId("signin-submit").click();
    await expect.poll(() => page.getByTestId("signin-submit").textContent()).toBe("...");
    await page.evaluate(() =>
      (window as unknown as { __fake: { settle: (c: string, a: unknown) => void } }).__fake.settle("auth_login", { error: "login failed (401 Unauthorized): bad" }),
    );
    await expect.poll(() => page.getByRole("alert").textContent()).toBe("login failed (401 Unauthorized): bad");
    expect(await page.getByLabel("Email или username").inputValue()).toBe("zed");
    expect(await page.getByLabel("Enter password").inputValue()).toBe("bad");
    expect(await page.getByTestId("signin-submit").textContent()).toBe("Sign in");
    await finish(o);
  });

  test("browser sign-in that succeeds after the dialog was closed still signs in", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { auth_pkce_login: { pending: true } } });
    const { page } = o;
    await page.getByTestId("account-block").click();
    await page.getByRole("button", { name: "Sign in with Browser (OAuth)" }).click();
    await expect.poll(async () => (await o.calls("auth_pkce_login")).length).toBe(1);
    expect((await o.calls("auth_pkce_login"))[0]).toBeUndefined();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.evaluate(() => (window as unknown as { __fake: { settle: (c: string, a: unknown) => void } }).__fake.settle("auth_pkce_login", { value: { username: "late" } }));
    await expect.poll(() => page.getByTestId("account-name").textContent()).toBe("late");
    await finish(o);
  });

  test("a failed browser sign-in shows its text", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { auth_pkce_login: { error: "loopback callback failed" } } });
    await o.page.getByTestId("account-block").click();
    await o.page.getByRole("button", { name: "Sign in with Browser (OAuth)" }).click();
    await expect.poll(() => o.page.getByRole("alert").textContent()).toBe("loopback callback failed");
    await finish(o);
  });

  test("reopening the dialog empties the fields and the error", async () => {
    const o = await openPage(harness.browser, harness.url, { answers: { auth_login: { error: "nope" } } });
    const { page } = o;
    await page.getByTestId("account-block").click();
    await page.getByLabel("Email или username").fill("a");
    await page.getByLabel("Enter password").fill("b");
    await page.getByTestId("signin-submit").click();
    await page.getByRole("alert").waitFor();
    await page.getByRole("button", { name: "Close" }).last().click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await page.getByTestId("account-block").click();
    await expect.poll(() => page.getByLabel("Email или username").inputValue()).toBe("");
    expect(await page.getByRole("alert").count()).toBe(0);
    await finish(o);
  });
});
