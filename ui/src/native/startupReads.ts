// The main view's first reads go out as soon as the page's code starts to run, not from the
// effects of its first render: the native side answers them while the rest of the script is
// evaluated and the view renders. Each is taken once, by the code that would have sent it.
import type { CommandResult } from "./commands";
import { invoke } from "./index";

const FIRST_VIEW_READS = ["auth_session", "get_library", "refresh_catalog"] as const;
type StartupRead = (typeof FIRST_VIEW_READS)[number];

const sent = new Map<StartupRead, Promise<unknown>>();

/** Sends the reads; for the main view only (the installer window reads other things). */
export function sendStartupReads(): void {
  for (const name of FIRST_VIEW_READS) {
    const answer = invoke(name);
    // The taker reports a failure; one nobody takes is not an unhandled rejection.
    answer.catch(() => {});
    sent.set(name, answer);
  }
}

/** The answer of the read sent at start, the first time it is asked for; null after that or when none was sent. */
export function takeStartupRead<N extends StartupRead>(name: N): Promise<CommandResult<N>> | null {
  const answer = sent.get(name);
  if (!answer) return null;
  sent.delete(name);
  return answer as Promise<CommandResult<N>>;
}
