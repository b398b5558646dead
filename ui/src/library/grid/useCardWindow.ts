// Follows the scrolling and size of the library area and tells a section which of its
// cards to draw. Measured before paint, so a section never shows a frame without cards.
import { createContext, useContext, useLayoutEffect, useState, type RefObject } from "react";
import { cardPosition, gridColumns, layoutSize, visibleCards, type CardLayout } from "./cardWindow";

/** The library area's scrolling element. */
export const ScrollRootContext = createContext<RefObject<HTMLElement | null> | null>(null);

/** How far beyond the visible area cards are kept drawn, in pixels. */
const MARGIN = 800;

export interface CardWindow {
  layout: CardLayout;
  range: [number, number];
}

function same(a: CardWindow, b: CardWindow): boolean {
  return a.layout.columns === b.layout.columns && a.layout.count === b.layout.count && a.range[0] === b.range[0] && a.range[1] === b.range[1];
}

/** `cards` is the element the positions are relative to; for a row, `scroller` is the
 *  element that scrolls it sideways. */
export function useCardWindow(layout: "grid" | "row", count: number, cards: RefObject<HTMLElement | null>, scroller?: RefObject<HTMLElement | null>) {
  const root = useContext(ScrollRootContext);
  const [win, setWin] = useState<CardWindow>({ layout: { layout, count, columns: 1 }, range: [0, 0] });

  useLayoutEffect(() => {
    const el = cards.current;
    if (!el) return;
    const measure = () => {
      const box = el.getBoundingClientRect();
      const view = root?.current?.getBoundingClientRect() ?? { top: 0, bottom: window.innerHeight, left: 0, right: window.innerWidth };
      const side = scroller?.current?.getBoundingClientRect() ?? view;
      const l: CardLayout = { layout, count, columns: layout === "grid" ? gridColumns(el.parentElement?.clientWidth ?? box.width) : 1 };
      const range = visibleCards(l, {
        left: Math.max(view.left, side.left) - box.left - MARGIN,
        right: Math.min(view.right, side.right) - box.left + MARGIN,
        top: view.top - box.top - MARGIN,
        bottom: view.bottom - box.top + MARGIN,
      });
      const next = { layout: l, range };
      setWin((prev) => (same(prev, next) ? prev : next));
    };
    measure();
    let frame = 0;
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(() => ((frame = 0), measure()));
    };
    const scrollEl = root?.current;
    scrollEl?.addEventListener("scroll", schedule, { passive: true });
    scroller?.current?.addEventListener("scroll", schedule, { passive: true });
    window.addEventListener("resize", schedule);
    const resize = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(schedule);
    resize?.observe(el.parentElement ?? el);
    if (scrollEl) resize?.observe(scrollEl);
    return () => {
      cancelAnimationFrame(frame);
      scrollEl?.removeEventListener("scroll", schedule);
      scroller?.current?.removeEventListener("scroll", schedule);
      window.removeEventListener("resize", schedule);
      resize?.disconnect();
    };
  }, [layout, count, cards, scroller, root]);

  const l = win.layout.layout === layout && win.layout.count === count ? win.layout : { layout, count, columns: win.layout.columns };
  return {
    range: win.range,
    size: layoutSize(l),
    position: (index: number) => cardPosition(l, index),
  };
}
