// Which card a drag is over: the rule behind both the gap the other cards open while the
// pointer rests and the place the dragged card lands on release.

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Where the press was inside the dragged card, and the card's size. */
export interface Grab {
  dx: number;
  dy: number;
  width: number;
  height: number;
}

function overlaps(a: Box, b: Box): boolean {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

/** The card whose centre is nearest the pointer, among the cards the dragged card (held at
 *  `grab` under the pointer) touches; null when it touches none, so a release outside every
 *  card changes nothing. The dragged card's box is taken from the pointer, never from a
 *  measured copy: a copy measured after the pointer had already moved counts that movement
 *  twice, and a quick drag then lands one card too far. */
export function dropTarget(pointer: Point, grab: Grab, cards: { id: string; box: Box }[]): string | null {
  const dragged: Box = { left: pointer.x - grab.dx, top: pointer.y - grab.dy, width: grab.width, height: grab.height };
  let best: string | null = null;
  let bestDistance = Infinity;
  for (const { id, box } of cards) {
    if (!overlaps(dragged, box)) continue;
    const distance = Math.hypot(box.left + box.width / 2 - pointer.x, box.top + box.height / 2 - pointer.y);
    if (distance < bestDistance) {
      best = id;
      bestDistance = distance;
    }
  }
  return best;
}
