import { useEffect, useState } from "react";
import { sessionStore, type AuthSession, type SessionStore } from "./sessionStore";

export function useSession(store: SessionStore = sessionStore): { session: AuthSession; refresh: () => Promise<AuthSession> } {
  const [session, setSession] = useState<AuthSession>(() => store.current());
  useEffect(() => {
    const unsubscribe = store.subscribe(() => setSession(store.current()));
    if (store.isKnown()) setSession(store.current());
    else void store.refresh();
    return unsubscribe;
  }, [store]);
  return { session, refresh: () => store.refresh() };
}
