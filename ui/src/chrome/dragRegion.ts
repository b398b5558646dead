import type { MouseEvent } from "react";
import { appWindow } from "../native";

/** Moves the window when the press lands on an element that is itself a drag region. */
export function onDragRegionMouseDown(e: MouseEvent<HTMLElement>): void {
  if (e.button !== 0 || e.detail > 1) return;
  const target = e.target as HTMLElement;
  if (!target.hasAttribute("data-drag-region")) return;
  appWindow.startDragging().catch(() => {});
}
