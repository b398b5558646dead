// The page's view of the account session: one per page, filled by auth_session.
import { invoke } from "../native";
import { takeStartupRead } from "../native/startupReads";

export interface UserProfile {
  id?: string;
  email?: string;
  username?: string;
  nickname?: string;
  avatarUrl?: string;
  customUrl?: string;
  [other: string]: unknown;
}

export interface AuthSession {
  authenticated: boolean;
  user?: UserProfile;
}

declare module "../native/commands" {
  interface CommandResults {
    auth_session: AuthSession;
    auth_login: UserProfile;
    auth_pkce_login: UserProfile;
  }
}

type Listener = () => void;

export class SessionStore {
  private session: AuthSession = { authenticated: false };
  private known = false;
  private pending: Promise<AuthSession> | null = null;
  private listeners = new Set<Listener>();

  current(): AuthSession {
    return this.session;
  }

  isKnown(): boolean {
    return this.known;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  refresh(): Promise<AuthSession> {
    if (this.pending) return this.pending;
    const request = (takeStartupRead("auth_session") ?? invoke("auth_session"))
      .then(
        (answer) => (answer && typeof answer === "object" ? answer : { authenticated: false }),
        () => ({ authenticated: false }) as AuthSession,
      )
      .then((session) => {
        this.set(session);
        return session;
      })
      .finally(() => {
        this.pending = null;
      });
    this.pending = request;
    return request;
  }

  signedIn(user: UserProfile): void {
    this.set({ authenticated: true, user });
  }

  signedOut(): void {
    this.set({ authenticated: false });
  }

  private set(session: AuthSession): void {
    this.session = session;
    this.known = true;
    for (const l of [...this.listeners]) l();
  }
}

export const sessionStore = new SessionStore();

/** The name line: nickname, username, (signed in) e-mail, else "Guest" when signed out. */
export function displayName(session: AuthSession): string {
  const u = session.user;
  if (!session.authenticated) return u?.nickname || u?.username || "Guest";
  return u?.nickname || u?.username || u?.email || "";
}

export function profileUrl(origin: string, user: UserProfile | undefined): string {
  const handle = user?.customUrl || user?.username || user?.nickname || "";
  return handle ? origin + "/u/" + encodeURIComponent(handle) : origin;
}

export async function signOut(store: SessionStore = sessionStore): Promise<void> {
  try {
    await invoke("auth_logout");
  } catch (error) {
    console.error("Logout failed:", error);
  }
  store.signedOut();
}
