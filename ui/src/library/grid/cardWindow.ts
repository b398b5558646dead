// Which cards of a section are near the viewport, and where each one sits. A library of
// thousands of items draws only those; the rest of the layout is kept by positions.

export const CARD_W = 168;
export const CARD_H = 216;
export const GAP_X = 16;
export const GAP_Y = 64;
export const PITCH_X = CARD_W + GAP_X;
export const PITCH_Y = CARD_H + GAP_Y;

export function gridColumns(width: number): number {
  return Math.max(1, Math.floor((width + GAP_X) / PITCH_X));
}

export interface CardLayout {
  layout: "grid" | "row";
  count: number;
  columns: number;
}

export function cardPosition(l: CardLayout, index: number): { left: number; top: number } {
  if (l.layout === "row") return { left: index * PITCH_X, top: 0 };
  return { left: (index % l.columns) * PITCH_X, top: Math.floor(index / l.columns) * PITCH_Y };
}

export function layoutSize(l: CardLayout): { width: number; height: number } {
  if (l.count === 0) return { width: 0, height: 0 };
  if (l.layout === "row") return { width: l.count * PITCH_X - GAP_X, height: CARD_H };
  const rows = Math.ceil(l.count / l.columns);
  return { width: Math.min(l.count, l.columns) * PITCH_X - GAP_X, height: rows * PITCH_Y - GAP_Y };
}

/** Indices [first, end) of the cards that meet the visible box, given in the cards' own
 *  coordinates (already widened by any margin). */
export function visibleCards(l: CardLayout, box: { left: number; right: number; top: number; bottom: number }): [number, number] {
  if (l.count === 0 || box.bottom < 0 || box.top > layoutSize(l).height) return [0, 0];
  if (l.layout === "row") {
    if (box.top > CARD_H || box.bottom < 0) return [0, 0];
    const first = Math.max(0, Math.floor(box.left / PITCH_X));
    const end = Math.min(l.count, Math.floor(box.right / PITCH_X) + 1);
    return first < end ? [first, end] : [0, 0];
  }
  const firstRow = Math.max(0, Math.floor(box.top / PITCH_Y));
  const endRow = Math.floor(box.bottom / PITCH_Y) + 1;
  return [Math.min(l.count, firstRow * l.columns), Math.min(l.count, endRow * l.columns)];
}
