// A dialog's form, emptied as each opening is drawn, and the answers that belong to an earlier opening.
import { useRef, useState } from "react";

/** Counts openings, runs `reset` on each (it may only set state), and drops answers (of
 *  dialogs or commands) that arrive after the form they belong to was reset. */
export function useOpenings(open: boolean, reset: () => void) {
  const count = useRef(0);
  // Reset while rendering the opening, so its first frame never shows the last opening's form.
  const [shown, setShown] = useState(false);
  if (open !== shown) {
    setShown(open);
    if (open) {
      count.current++;
      reset();
    }
  }
  return {
    /** A check that holds while the opening it was made in is still the current one. */
    current: () => {
      const at = count.current;
      return () => at === count.current;
    },
    /** Shows a native dialog and hands its answer on, unless the form was reset meanwhile. */
    ask: async <T>(show: () => Promise<T>, use: (answer: T) => void) => {
      const at = count.current;
      try {
        const answer = await show();
        if (at === count.current) use(answer);
      } catch (e) {
        console.error("Dialog failed:", e);
      }
    },
  };
}
