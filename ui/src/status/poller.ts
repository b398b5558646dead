// Asks for a value now and then on a fixed beat, never with two calls out at once: a beat
// that comes while a call is still out is made up as soon as that call ends.

export const STATUS_INTERVAL_MS = 2500;

export function startPolling<T>(call: () => Promise<T>, onValue: (value: T) => void, interval = STATUS_INTERVAL_MS): () => void {
  let stopped = false;
  let busy = false;
  let due = false;
  const run = () => {
    if (stopped) return;
    if (busy) {
      due = true;
      return;
    }
    busy = true;
    due = false;
    call()
      .then(
        (value) => {
          if (!stopped) onValue(value);
        },
        // A failed call keeps the last values.
        () => {},
      )
      .finally(() => {
        busy = false;
        if (due) run();
      });
  };
  const timer = setInterval(run, interval);
  run();
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
