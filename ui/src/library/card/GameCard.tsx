// The 168 x 216 library card: the item's gradient with its logo or title, object picture and icon.
import { memo } from "react";
import { AppWindow } from "../../ui/icons";
import { iconCandidates, logoCandidates, objectCandidates } from "../art";
import { dimGradient, isHexColor } from "../../theme/themes";
import type { ImageTransform, Item } from "../item";
import { ArtImage, PlacedArtImage } from "./ArtImage";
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
// An application's title starts 16 px from the top and its tallest icon box (116 px, 24 px above the
// bottom edge) begins 76 px down; a game's name stands in a 44 px logo box.
const APP_TITLE_ROOM = CARD_HEIGHT - 24 - 116 - 16;
const GAME_NAME_ROOM = 44;

/** The whole lines of a `size` px text that fit in `room` px; at least one. */
export function linesThatFit(room: number, size: number): number {
  return Math.max(1, Math.floor(room / (size * LINE_HEIGHT)));
}

/** A name cut after the lines that fit, with "…" and the whole name as its tooltip. */
function clamped(lines: number) {
  return { display: "-webkit-box", WebkitBoxOrient: "vertical", WebkitLineClamp: lines, overflow: "hidden" } as const;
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

function GameCardView({ item, isDimmed = false }: { item: Item; isDimmed?: boolean }) {
  const [c1, c2] = isDimmed ? dimGradient(item.gradient) : item.gradient;
  const exeIcon = useExeIcon(item);
  const objects = objectCandidates(item);
  const app = item.type === "APP";

  return (
    <div
      data-testid="game-card"
      data-item-id={item.id}
      className="relative h-[216px] w-[168px] shrink-0 select-none overflow-hidden rounded-[14px] transition-transform duration-150 ease-out hover:scale-[1.03] active:scale-[0.95]"
      style={{ background: `linear-gradient(to bottom, ${c2}, ${c1})`, boxShadow: cardShadow(c1) }}
    >
      {app ? (
        <>
          <div
            data-testid="card-title"
            title={item.name}
            className="absolute left-2 right-2 top-4 z-20 break-words text-center font-black leading-[1.25] text-white drop-shadow"
            style={{ fontSize: appTitleSize(item.name), textShadow: "0 2px 4px rgba(0,0,0,0.5)", ...clamped(linesThatFit(APP_TITLE_ROOM, appTitleSize(item.name))) }}
          >
            {item.name}
          </div>
          {item.objectTransform ? <PlacedArtImage candidates={objects} alt="" transform={item.objectTransform} /> : <AppObjectArt candidates={objects} alt="" />}
          <div className="absolute bottom-6 left-1/2 z-20 flex -translate-x-1/2 justify-center">
            {item.iconTransform ? (
              <div className="relative h-[116px] w-[130px] overflow-hidden opacity-90">
                <PlacedArtImage candidates={iconCandidates(item, exeIcon)} alt="" transform={item.iconTransform} fallback={<AppIconFallback />} />
              </div>
            ) : (
              <ArtImage candidates={iconCandidates(item, exeIcon)} alt="" className="max-h-[116px] max-w-[130px] object-contain opacity-90" fallback={<AppIconFallback />} />
            )}
          </div>
        </>
      ) : (
        <>
          <div className="absolute left-1/2 top-3 z-20 flex h-[44px] w-[132px] -translate-x-1/2 items-start justify-center overflow-hidden">
            {item.logoTransform ? (
              <PlacedArtImage candidates={logoCandidates(item, exeIcon)} alt={item.name} transform={item.logoTransform} fallback={<GameName item={item} />} />
            ) : (
              <ArtImage
                candidates={logoCandidates(item, exeIcon)}
                alt={item.name}
                className="max-h-full max-w-full object-contain object-top"
                fallback={<GameName item={item} />}
              />
            )}
          </div>
          {item.objectTransform ? (
            <div className="pointer-events-none absolute inset-0 z-10">
              <PlacedArtImage candidates={objects} alt="" transform={item.objectTransform} />
            </div>
          ) : (
            <GameObjectArt candidates={objects} alt="" />
          )}
        </>
      )}
    </div>
  );
}

function GameName({ item }: { item: Item }) {
  return (
    <div
      data-testid="card-title"
      title={item.name}
      className="w-full break-words px-2 text-center font-bold leading-[1.25] text-white"
      style={{ fontSize: gameNameSize(item.name), ...clamped(linesThatFit(GAME_NAME_ROOM, gameNameSize(item.name))) }}
    >
      {item.name}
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
