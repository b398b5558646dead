// The installer window is shown natively once its page has drawn. A hidden window runs
// no animation frames, so there the signal goes out without waiting for them.
export function afterFirstPaint(callback: () => void, doc: Document = document): () => void {
  let done = false;
  let frame = 0;
  const fire = () => {
    if (done) return;
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
    callback();
  };
  const fallback = setTimeout(fire, 500);
  if (doc.visibilityState === "hidden") {
    queueMicrotask(fire);
  } else {
    frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(fire);
    });
  }
  return () => {
    done = true;
    cancelAnimationFrame(frame);
    clearTimeout(fallback);
  };
}
