import type { KeyboardEvent } from "react";

/** A keydown handler for a card that acts as a button: Enter and Space on the card's own focus
 *  run `action`, once per press (a held key repeats). A key meant for something inside the card
 *  is that thing's. */
export function onActivationKey(action: () => void) {
  return (e: KeyboardEvent) => {
    if ((e.key !== "Enter" && e.key !== " ") || e.target !== e.currentTarget) return;
    // Space would otherwise scroll the view.
    e.preventDefault();
    if (!e.repeat) action();
  };
}
