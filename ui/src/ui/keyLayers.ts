// The open dialogs, panels and popups as keyboard layers, the last opened on top. The top
// trapping layer keeps the focus and Tab inside itself, and no key reaches the page behind
// it; Escape goes to the top layer alone, so a list open inside a dialog closes before the
// dialog does. Page thread only; nothing here fails.

export interface KeyLayer {
  /** The element the layer covers. */
  element: HTMLElement;
  /** Keeps the focus inside and keys from the page behind. */
  trap: boolean;
  /** What Escape does; a layer that has nothing to do on Escape still takes it. */
  escape: () => void;
}

const layers: KeyLayer[] = [];

/** The elements Tab may stop at, in document order, before any is known to be shown. */
const TABBABLE = "a[href], area[href], button, input, select, textarea, iframe, summary, [tabindex], [contenteditable=''], [contenteditable='true']";

export function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (el) => el.tabIndex >= 0 && !(el as HTMLButtonElement).disabled && !(el instanceof HTMLInputElement && el.type === "hidden") && !el.closest("[inert], [hidden]"),
  );
}

/** The list in the order Tab tries it from `current`: the one after it first, wrapping at
 *  the end; backwards from the one before it. From outside the list, the first (or last). */
export function cycleFrom<T>(list: readonly T[], current: T | null, backwards: boolean): T[] {
  const n = list.length;
  const at = current === null ? -1 : list.indexOf(current);
  const order: T[] = [];
  for (let k = 0; k < n; k++) {
    const i = at < 0 ? (backwards ? n - 1 - k : k) : (at + (backwards ? n - 1 - k : 1 + k)) % n;
    order.push(list[i]);
  }
  return order;
}

/** Moves the focus one Tab stop on inside `root`, wrapping; an element that does not take the
 *  focus (not shown) is passed over, and with none left the focus rests on `root` itself. */
export function tabWithin(root: HTMLElement, from: Element | null, backwards: boolean): void {
  const list = tabbables(root);
  for (const el of cycleFrom(list, from instanceof HTMLElement ? from : null, backwards)) {
    el.focus();
    if (document.activeElement === el) return;
  }
  focusLayer(root);
}

/** Puts the focus on the layer's own element (keys then go to nothing inside it yet). */
export function focusLayer(root: HTMLElement): void {
  if (!root.hasAttribute("tabindex")) {
    // Focusable by script only, and drawn without a focus ring: the panel is not a control.
    root.tabIndex = -1;
    root.style.outline = "none";
  }
  root.focus({ preventScroll: true });
}

function topTrap(): HTMLElement | null {
  for (let i = layers.length - 1; i >= 0; i--) if (layers[i].trap) return layers[i].element;
  return null;
}

const inside = (root: HTMLElement, target: EventTarget | null) => target instanceof Node && root.contains(target);
const plainTab = (e: KeyboardEvent) => e.key === "Tab" && !e.ctrlKey && !e.altKey && !e.metaKey;

// Ahead of every other handler: a key aimed behind the top trap goes no further, and Tab is
// done here, where the layer's stops are known.
function onKeyCapture(e: KeyboardEvent): void {
  const root = topTrap();
  if (!root) return;
  const within = inside(root, e.target);
  if (e.type === "keydown" && plainTab(e)) {
    e.preventDefault();
    if (!within) e.stopImmediatePropagation();
    tabWithin(root, within ? (e.target as Element) : null, e.shiftKey);
    return;
  }
  if (within) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  if (e.type === "keydown" && e.key === "Escape") layers[layers.length - 1].escape();
}

// After the layer's own handlers: one that handled Escape itself prevents its default.
function onKeyBubble(e: KeyboardEvent): void {
  if (e.key !== "Escape" || e.defaultPrevented || e.isComposing || layers.length === 0) return;
  e.preventDefault();
  layers[layers.length - 1].escape();
}

// The focus moved behind the top trap (a script, or a press on the page behind): back in.
function onFocusIn(e: FocusEvent): void {
  const root = topTrap();
  if (root && !inside(root, e.target)) focusLayer(root);
}

function listen(on: boolean): void {
  if (on) {
    window.addEventListener("keydown", onKeyCapture, true);
    window.addEventListener("keyup", onKeyCapture, true);
    window.addEventListener("keydown", onKeyBubble);
    document.addEventListener("focusin", onFocusIn, true);
  } else {
    window.removeEventListener("keydown", onKeyCapture, true);
    window.removeEventListener("keyup", onKeyCapture, true);
    window.removeEventListener("keydown", onKeyBubble);
    document.removeEventListener("focusin", onFocusIn, true);
  }
}

// A closed trap's focus goes back to its opener only after the event that closed it: the
// key that closed it (Enter in a field) would otherwise go on to press the opener, and the
// opener is pressed again. A trap opened meanwhile takes that opener over as its own.
let restoring: { opener: HTMLElement; root: HTMLElement; timer: ReturnType<typeof setTimeout> } | null = null;

const lostFrom = (root: HTMLElement) => {
  const now = document.activeElement;
  return now === null || now === document.body || root.contains(now);
};

function takeOpener(): Element | null {
  const pending = restoring;
  if (!pending) return document.activeElement;
  clearTimeout(pending.timer);
  restoring = null;
  return lostFrom(pending.root) ? pending.opener : document.activeElement;
}

function giveBack(root: HTMLElement, opener: Element | null): void {
  if (!(opener instanceof HTMLElement)) return;
  if (restoring) {
    // Closed together with the layer that opened it: the outer one's opener wins.
    if (restoring.root.contains(opener)) return;
    clearTimeout(restoring.timer);
  }
  const timer = setTimeout(() => {
    restoring = null;
    // Unless the focus was put somewhere on purpose meanwhile.
    if (opener.isConnected && lostFrom(root)) opener.focus({ preventScroll: true });
  }, 0);
  restoring = { opener, root, timer };
}

/** Puts a layer on top; the answer takes it off again (wherever it is by then). A trap takes
 *  the focus, unless it already holds it, and gives it back to its opener when taken off. */
export function pushLayer(layer: KeyLayer): () => void {
  if (layers.length === 0) listen(true);
  const opener = layer.trap ? takeOpener() : null;
  layers.push(layer);
  if (layer.trap && !layer.element.contains(document.activeElement)) focusLayer(layer.element);
  return () => {
    const i = layers.indexOf(layer);
    if (i < 0) return;
    layers.splice(i, 1);
    if (layers.length === 0) listen(false);
    if (layer.trap) giveBack(layer.element, opener);
  };
}
