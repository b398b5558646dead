// Where pointer-opened menus go so that they stay inside the window.

/** The pointer, moved left and up to at most the given corner (and never past the window's own). */
export function placeAt(x: number, y: number, maxLeft: number, maxTop: number): { left: number; top: number } {
  return { left: Math.max(0, Math.min(x, maxLeft)), top: Math.max(0, Math.min(y, maxTop)) };
}

export const CARD_MENU_WIDTH = 224;
export const SUBMENU_WIDTH = 192;
const SUBMENU_GAP = 4;

/** The card menu: 8 px clear of the right edge and 320 px above the bottom. */
export function cardMenuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return placeAt(x, y, width - CARD_MENU_WIDTH - 8, height - 320);
}

/** The collection submenu's left edge: right of the menu, or left of it when it would come
 *  closer than 8 px to the window's right edge. */
export function submenuLeft(menuLeft: number, windowWidth: number): number {
  const onLeft = menuLeft + CARD_MENU_WIDTH + SUBMENU_GAP > windowWidth - SUBMENU_WIDTH - 8;
  return onLeft ? menuLeft - SUBMENU_WIDTH - SUBMENU_GAP : menuLeft + CARD_MENU_WIDTH + SUBMENU_GAP;
}

/** The collection options popup: 260 px from the right edge and 350 px above the bottom. */
export function optionsMenuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return placeAt(x, y, width - 260, height - 350);
}
