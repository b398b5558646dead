export const MENU_WIDTH = 200;

/** Places the collection menu at the pointer, kept 8 px inside the right edge and 160 px above the bottom. */
export function clampMenuPosition(x: number, y: number, viewportWidth: number, viewportHeight: number): { left: number; top: number } {
  const left = Math.max(0, Math.min(x, viewportWidth - MENU_WIDTH - 8));
  const top = Math.max(0, Math.min(y, viewportHeight - 160));
  return { left, top };
}
