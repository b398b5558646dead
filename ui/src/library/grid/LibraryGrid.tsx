// One library section: title, subtitle and the cards of its items, as a wrapping grid or a
// scrolling row. Cards launch on click and are reordered by dragging; the order is kept
// per section kind and collection.
import { useCallback, useMemo, useRef, useState, type CSSProperties, type MouseEvent, type RefObject } from "react";
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  getClientRect,
  useSensor,
  useSensors,
  type CollisionDetection,
  type DragEndEvent,
  type DragOverEvent,
  type DragStartEvent,
} from "@dnd-kit/core";
import { SortableContext, horizontalListSortingStrategy, rectSortingStrategy, useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { useLanguage } from "../../i18n/LanguageContext";
import { invoke } from "../../native";
import { collectionStore } from "../../prefs/collectionStore";
import { gridKey } from "../../prefs/gridOrder";
import { customCollectionsOf, type CollectionState } from "../../prefs/collections";
import { useDimmedGradients } from "../../theme/useDimmedGradients";
import { GameCard } from "../card/GameCard";
import { applyOrder, moveId, sectionItems, sectionTexts, type GridKind, type GridLayout } from "../gridItems";
import type { Item } from "../item";
import { launchItem } from "../launch";
import { onActivationKey } from "../../ui/activationKeys";
import { UninstallConfirm } from "../uninstall/UninstallConfirm";
import { useUninstallFlow } from "../uninstall/useUninstallFlow";
import { CardMenu } from "./CardMenu";
import { dropTarget, type Box, type Grab } from "./dropTarget";
import { useGridOrder } from "./useGridOrder";
import { useCardWindow } from "./useCardWindow";
import "../library.css";

export interface LibraryGridProps {
  items: Item[];
  collectionId: string;
  collectionState: CollectionState;
  kind?: GridKind;
  title?: string;
  search?: string;
  layout?: GridLayout;
  onLibraryChanged: () => void;
  onEditItem: (item: Item) => void;
  onManageProfiles: (item: Item) => void;
}

export const DROP_ANIMATION = { duration: 200, easing: "cubic-bezier(0.16,1,0.3,1)" };

/** The card under the pointer (see dropTarget), for a drag that took hold at `grab`. */
export function cardUnderPointer(grab: RefObject<Grab | null>): CollisionDetection {
  return ({ pointerCoordinates, droppableContainers, droppableRects }) => {
    if (!pointerCoordinates || !grab.current) return [];
    const cards: { id: string; box: Box }[] = [];
    for (const c of droppableContainers) {
      const box = droppableRects.get(c.id);
      if (box) cards.push({ id: String(c.id), box });
    }
    const id = dropTarget(pointerCoordinates, grab.current, cards);
    return id === null ? [] : [{ id }];
  };
}

/** Where a drag took hold inside its card, from the press and the card's resting box. */
function grabOf(e: DragStartEvent): Grab | null {
  const press = e.activatorEvent;
  const node = press.target instanceof Element ? press.target.closest("[data-testid=sortable-card]") : null;
  if (!(press instanceof window.MouseEvent) || !node) return null;
  const box = getClientRect(node, { ignoreTransform: true });
  return { dx: press.clientX - box.left, dy: press.clientY - box.top, width: box.width, height: box.height };
}

interface SortableCardProps {
  item: Item;
  dimmed: boolean;
  position: { left: number; top: number };
  onClick: (item: Item) => void;
  onContextMenu: (e: MouseEvent, item: Item) => void;
}

export function SortableCard({ item, dimmed, position, onClick, onContextMenu }: SortableCardProps) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: item.id });
  const style: CSSProperties = { position: "absolute", ...position, transform: CSS.Transform.toString(transform), transition, opacity: isDragging ? 0 : 1 };
  return (
    <div
      ref={setNodeRef}
      data-testid="sortable-card"
      data-item-id={item.id}
      {...attributes}
      {...listeners}
      onClick={() => onClick(item)}
      onKeyDown={onActivationKey(() => onClick(item))}
      onContextMenu={(e) => onContextMenu(e, item)}
      className="vd-card-in cursor-pointer outline-none"
      style={style}
    >
      <GameCard item={item} isDimmed={dimmed} />
    </div>
  );
}

export function LibraryGrid({
  items,
  collectionId,
  collectionState,
  kind = "all",
  title,
  search = "",
  layout = "grid",
  onLibraryChanged,
  onEditItem,
  onManageProfiles,
}: LibraryGridProps) {
  const { t } = useLanguage();
  const dimmed = useDimmedGradients();
  const key = gridKey(kind, collectionId);
  const [order, saveOrder] = useGridOrder(key);
  const [activeId, setActiveId] = useState<string | null>(null);
  const [overId, setOverId] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; item: Item } | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 8 } }));

  const shown = useMemo(() => applyOrder(sectionItems(items, collectionId, collectionState, kind, search), order), [items, collectionId, collectionState, kind, search, order]);
  const ids = useMemo(() => shown.map((i) => i.id), [shown]);
  const texts = sectionTexts(t, kind, title);

  const launch = useCallback(
    (item: Item) => {
      launchItem(item).then(onLibraryChanged, (e) => console.error("Launch failed:", e));
    },
    [onLibraryChanged],
  );
  const openMenu = useCallback((e: MouseEvent, item: Item) => {
    e.preventDefault();
    // The library area's own right click (the collection options) must not run.
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, item });
  }, []);
  const closeMenu = useCallback(() => setMenu(null), []);
  const uninstall = useUninstallFlow(onLibraryChanged);
  const afterCommand = (done: Promise<unknown>, failure: string) => {
    done.then(onLibraryChanged, (e) => console.error(failure, e));
  };

  const grab = useRef<Grab | null>(null);
  const collisionDetection = useMemo(() => cardUnderPointer(grab), []);
  const onDragStart = (e: DragStartEvent) => {
    grab.current = grabOf(e);
    setActiveId(String(e.active.id));
  };
  const onDragEnd = (e: DragEndEvent) => {
    setActiveId(null);
    setOverId(null);
    const moved = moveId(ids, String(e.active.id), e.over ? String(e.over.id) : null);
    if (moved) saveOrder(moved);
  };
  const active = activeId === null ? null : (shown.find((i) => i.id === activeId) ?? null);

  // Only the cards near the viewport are drawn (and the one being dragged, wherever it is).
  const cardsRef = useRef<HTMLDivElement>(null);
  const scrollerRef = useRef<HTMLDivElement>(null);
  const win = useCardWindow(layout, shown.length, cardsRef, layout === "row" ? scrollerRef : undefined);
  const drawn: number[] = [];
  for (let i = win.range[0]; i < Math.min(win.range[1], shown.length); i++) drawn.push(i);
  const activeIndex = active ? shown.indexOf(active) : -1;
  if (activeIndex >= 0 && !drawn.includes(activeIndex)) drawn.push(activeIndex);

  return (
    <section data-testid="library-grid" data-grid-key={key} data-layout={layout} data-drag-over={overId ?? undefined} className="mb-8">
      <h2 className="text-2xl font-bold text-text">{texts.title}</h2>
      <p className="text-sm text-text-secondary">{texts.subtitle}</p>
      {shown.length === 0 ? (
        <p data-testid="grid-empty" className="pb-16 pt-5 text-center text-sm text-text-secondary">
          {t.noGamesInstalled}
        </p>
      ) : (
        <DndContext
          sensors={sensors}
          collisionDetection={collisionDetection}
          onDragStart={onDragStart}
          onDragEnd={onDragEnd}
          onDragOver={(e: DragOverEvent) => setOverId(e.over ? String(e.over.id) : "")}
          onDragCancel={() => {
            setActiveId(null);
            setOverId(null);
          }}
        >
          <SortableContext items={ids} strategy={layout === "row" ? horizontalListSortingStrategy : rectSortingStrategy}>
            <div ref={scrollerRef} data-testid="grid-cards" className={layout === "row" ? "scrollbar-none -mx-2 overflow-x-auto px-2 pb-16 pt-5" : "pb-16 pt-5"}>
              <div ref={cardsRef} className="relative" style={{ width: win.size.width, height: win.size.height }}>
                {drawn.map((i) => (
                  <SortableCard key={shown[i].id} item={shown[i]} dimmed={dimmed} position={win.position(i)} onClick={launch} onContextMenu={openMenu} />
                ))}
              </div>
            </div>
          </SortableContext>
          <DragOverlay dropAnimation={DROP_ANIMATION} zIndex={100}>
            {active ? (
              <div data-testid="drag-overlay" className="cursor-grabbing" style={{ transform: "scale(1.06)", filter: "drop-shadow(0 24px 32px rgba(0,0,0,0.45))" }}>
                <GameCard item={active} isDimmed={dimmed} />
              </div>
            ) : null}
          </DragOverlay>
        </DndContext>
      )}
      {menu && (
        <CardMenu
          item={menu.item}
          x={menu.x}
          y={menu.y}
          collections={customCollectionsOf(collectionState)}
          activeCollectionId={collectionId}
          onClose={closeMenu}
          onLaunch={() => launch(menu.item)}
          onManageProfiles={() => onManageProfiles(menu.item)}
          onEdit={() => onEditItem(menu.item)}
          onShowInFolder={() => {
            invoke("show_in_folder", { path: menu.item.installPath }).catch((e) => console.error("Show in folder failed:", e));
          }}
          onAddToCollection={(id) => {
            collectionStore.addItem(id, menu.item.id);
            onLibraryChanged();
          }}
          onRemoveFromCollection={() => {
            collectionStore.removeItem(collectionId, menu.item.id);
            onLibraryChanged();
          }}
          onChangeType={() => afterCommand(invoke("change_item_type", { id: menu.item.id, newType: menu.item.type === "GAME" ? "APP" : "GAME" }), "Change type failed:")}
          onHide={() => afterCommand(invoke("set_item_hidden", { id: menu.item.id, hidden: true }), "Hide failed:")}
          onUninstall={() => uninstall.start(menu.item)}
        />
      )}
      {uninstall.pending && <UninstallConfirm flow={uninstall} />}
    </section>
  );
}
