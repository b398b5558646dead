// The 168 x 216 library card: the item's gradient with its logo or title, object picture and icon.
import { memo } from "react";
import { AppWindow } from "../../ui/icons";
import { iconCandidates, logoCandidates, objectCandidates } from "../art";
import { dimGradient, isHexColor } from "../../theme/themes";
import type { ImageTransform, Item } from "../item";
import { whiteTextVeil } from "../../theme/readableColors";
import { ArtImg, PLACED_CLASS, PlacedArtImage, placementStyle, useArt } from "./ArtImage";
import { AppObjectArt, GameObjectArt } from "./ObjectArt";
import { useExeIcon } from "./useExeIcon";

export const CARD_WIDTH = 168;
export const CARD_HEIGHT = 216;

/** Title size of an application card by name length (UTF-16 units). */
export function appTitleSize(name: string): number {
  return name.length > 15 ? 16 : name.length > 10 ? 20 : 24;
}

/** Size of the name that stands in for a game's missing logo. */
export function gameNameSize(name: string): number {
  return name.length > 15 ? 12 : name.length > 10 ? 14 : 18;
}

const LINE_HEIGHT = 1.25;
const APP_TITLE_TOP = 16;
const APP_TITLE_WIDTH = CARD_WIDTH - 16;
const ICON_BOTTOM = 24;
const ICON_BOX_HEIGHT = 116;
const ICON_FALLBACK_SIZE = 72;
const GAME_NAME_TOP = 12;
const GAME_NAME_WIDTH = 132 - 16;
// A game's name runs down the card, to a margin as wide as the one above it, and is drawn only
// while no logo is: so the whole name shows, whatever the 44 px logo box would hold.
const GAME_NAME_ROOM = CARD_HEIGHT - 2 * GAME_NAME_TOP;
/** Average advance of a bold glyph, in ems, taken generously: it only widens the veil's ground. */
const GLYPH_WIDTH = 0.65;

/** The whole lines of a `size` px text that fit in `room` px; at least one. */
export function linesThatFit(room: number, size: number): number {
  return Math.max(1, Math.floor(room / (size * LINE_HEIGHT)));
}

/** Lines a name takes in `width` px at `size` px, words moved to the next line whole and only
 *  those longer than a line broken. An estimate from an average glyph, for the veil. */
export function estimatedLines(name: string, size: number, width: number): number {
  const perLine = Math.max(1, Math.floor(width / (size * GLYPH_WIDTH)));
  let lines = 1;
  let used = 0;
  for (const word of name.split(/\s+/).filter((w) => w !== "")) {
    if (used > 0 && used + 1 + word.length <= perLine) {
      used += 1 + word.length;
      continue;
    }
    if (used > 0) lines++;
    const extra = Math.floor((word.length - 1) / perLine);
    lines += extra;
    used = word.length - extra * perLine;
  }
  return lines;
}

export interface TitleFit {
  top: number;
  size: number;
  width: number;
  /** The lines the card holds for the title at its size. */
  lines: number;
}

/** Where a card's title stands and how many lines it may take: a game's name stands in for its
 *  logo; an application's title sits above its icon, or above the smaller stand-in square until an
 *  icon has loaded. */
export function titleFit(item: Pick<Item, "name" | "type">, iconShown: boolean): TitleFit {
  if (item.type !== "APP") {
    const size = gameNameSize(item.name);
    return { top: GAME_NAME_TOP, size, width: GAME_NAME_WIDTH, lines: linesThatFit(GAME_NAME_ROOM, size) };
  }
  const size = appTitleSize(item.name);
  const below = iconShown ? ICON_BOX_HEIGHT : ICON_FALLBACK_SIZE + 8;
  return { top: APP_TITLE_TOP, size, width: APP_TITLE_WIDTH, lines: linesThatFit(CARD_HEIGHT - ICON_BOTTOM - below - APP_TITLE_TOP, size) };
}

/** The veil under a white title, from the part of the card's gradient the title covers. */
export function titleVeil(name: string, fit: TitleFit, colors: readonly [string, string]): string {
  const lines = Math.min(fit.lines, estimatedLines(name, fit.size, fit.width));
  return whiteTextVeil(colors, fit.top / CARD_HEIGHT, Math.min(1, (fit.top + lines * fit.size * LINE_HEIGHT) / CARD_HEIGHT));
}

/** A title cut after the lines the card holds, with "…" and the whole name as its tooltip, white
 *  with a shadow, and on a veil where the gradient alone would not let it read. */
function titleStyle(name: string, fit: TitleFit, colors: readonly [string, string]) {
  const veil = titleVeil(name, fit, colors);
  return {
    fontSize: fit.size,
    textShadow: "0 2px 4px rgba(0,0,0,0.5)",
    display: "-webkit-box",
    WebkitBoxOrient: "vertical",
    WebkitLineClamp: fit.lines,
    overflow: "hidden",
    ...(veil ? { backgroundColor: veil, borderRadius: 6 } : {}),
  } as const;
}

/** A card's background: its second colour at the top, its first at the bottom. */
export function cardBackground([bottom, top]: readonly [string, string]): string {
  return `linear-gradient(to bottom, ${top}, ${bottom})`;
}

export function cardShadow(bottomColor: string): string | undefined {
  return isHexColor(bottomColor) ? "0px 14px 20px 0px " + bottomColor + "57" : undefined;
}

function AppIconFallback() {
  return (
    <div data-testid="icon-fallback" className="flex h-[72px] w-[72px] items-center justify-center rounded-[16px] bg-white/20">
      <AppWindow size={36} className="text-white/60" />
    </div>
  );
}

function CardTitle({ name, fit, colors, className }: { name: string; fit: TitleFit; colors: readonly [string, string]; className: string }) {
  return (
    <div data-testid="card-title" title={name} className={className} style={titleStyle(name, fit, colors)}>
      {name}
    </div>
  );
}

function AppCardArt({ item, colors, exeIcon }: { item: Item; colors: readonly [string, string]; exeIcon: string | null }) {
  const icon = useArt(iconCandidates(item, exeIcon));
  const objects = objectCandidates(item);
  return (
    <>
      <CardTitle
        name={item.name}
        fit={titleFit(item, icon.phase === "loaded")}
        colors={colors}
        className="absolute left-2 right-2 top-4 z-20 break-words text-center font-black leading-[1.25] text-white drop-shadow"
      />
      {item.objectTransform ? <PlacedArtImage candidates={objects} alt="" transform={item.objectTransform} /> : <AppObjectArt candidates={objects} alt="" />}
      <div className="absolute bottom-6 left-1/2 z-20 flex -translate-x-1/2 justify-center">
        {icon.phase === "none" ? (
          <AppIconFallback />
        ) : item.iconTransform ? (
          <div className="relative h-[116px] w-[130px] overflow-hidden opacity-90">
            <ArtImg art={icon} alt="" className={PLACED_CLASS} style={placementStyle(item.iconTransform)} />
          </div>
        ) : (
          <ArtImg art={icon} alt="" className="max-h-[116px] max-w-[130px] object-contain opacity-90" />
        )}
      </div>
    </>
  );
}

function GameCardArt({ item, colors, exeIcon }: { item: Item; colors: readonly [string, string]; exeIcon: string | null }) {
  const logo = useArt(logoCandidates(item, exeIcon));
  const objects = objectCandidates(item);
  return (
    <>
      <div className="absolute left-1/2 top-3 z-20 flex h-[44px] w-[132px] -translate-x-1/2 items-start justify-center overflow-hidden">
        {item.logoTransform ? (
          <ArtImg art={logo} alt={item.name} className={PLACED_CLASS} style={placementStyle(item.logoTransform)} />
        ) : (
          <ArtImg art={logo} alt={item.name} className="max-h-full max-w-full object-contain object-top" />
        )}
      </div>
      {/* The name stands until a logo has loaded, not only once every address has failed. */}
      {logo.phase !== "loaded" && (
        <div className="absolute left-1/2 top-3 z-20 w-[132px] -translate-x-1/2 px-2">
          <CardTitle name={item.name} fit={titleFit(item, false)} colors={colors} className="break-words text-center font-bold leading-[1.25] text-white" />
        </div>
      )}
      {item.objectTransform ? (
        <div className="pointer-events-none absolute inset-0 z-10">
          <PlacedArtImage candidates={objects} alt="" transform={item.objectTransform} />
        </div>
      ) : (
        <GameObjectArt candidates={objects} alt="" />
      )}
    </>
  );
}

function GameCardView({ item, isDimmed = false }: { item: Item; isDimmed?: boolean }) {
  const [c1, c2] = isDimmed ? dimGradient(item.gradient) : item.gradient;
  const exeIcon = useExeIcon(item);
  const Art = item.type === "APP" ? AppCardArt : GameCardArt;

  return (
    <div
      data-testid="game-card"
      data-item-id={item.id}
      className="relative h-[216px] w-[168px] shrink-0 select-none overflow-hidden rounded-[14px] transition-transform duration-150 ease-out hover:scale-[1.03] active:scale-[0.95]"
      style={{ background: cardBackground([c1, c2]), boxShadow: cardShadow(c1) }}
    >
      <Art item={item} colors={[c1, c2]} exeIcon={exeIcon} />
    </div>
  );
}

function samePlacement(a: ImageTransform | undefined, b: ImageTransform | undefined): boolean {
  if (!a || !b) return a === b;
  return a.scale === b.scale && a.x === b.x && a.y === b.y;
}

/** Every reload replaces every item object, so compare the fields the card reads. */
export function sameCardFields(a: Item, b: Item): boolean {
  return (
    a.id === b.id &&
    a.name === b.name &&
    a.type === b.type &&
    a.gradient[0] === b.gradient[0] &&
    a.gradient[1] === b.gradient[1] &&
    a.installPath === b.installPath &&
    a.source === b.source &&
    a.logoPath === b.logoPath &&
    a.iconPath === b.iconPath &&
    a.objectPath === b.objectPath &&
    samePlacement(a.logoTransform, b.logoTransform) &&
    samePlacement(a.objectTransform, b.objectTransform) &&
    samePlacement(a.iconTransform, b.iconTransform)
  );
}

export const GameCard = memo(GameCardView, (prev, next) => prev.isDimmed === next.isDimmed && sameCardFields(prev.item, next.item));
