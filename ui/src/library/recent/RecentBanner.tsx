// Large banners of the items launched last; a click (left or right) launches the item again.
import type { MouseEvent } from "react";
import { AppWindow } from "../../ui/icons";
import { useLanguage } from "../../i18n/LanguageContext";
import { iconCandidates, logoCandidates, objectCandidates } from "../art";
import { ArtImage } from "../card/ArtImage";
import { cardBackground } from "../card/GameCard";
import type { Item } from "../item";
import { launchItem } from "../launch";
import type { BannerVariant } from "../sections";
import { bannerItems, usesLaunchWording } from "./recentRows";

interface RecentBannerProps {
  item: Item;
  variant?: BannerVariant;
  onAction: (item: Item) => void;
}

export function RecentBanner({ item, variant = "mixed", onAction }: RecentBannerProps) {
  const { t } = useLanguage();
  const launchWording = usesLaunchWording(variant, item.type);
  const bottom = item.gradient[0];
  const act = (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    onAction(item);
  };
  return (
    <div
      data-testid="recent-banner"
      data-item-id={item.id}
      onClick={act}
      onContextMenu={act}
      className="relative h-[224px] min-w-[320px] max-w-[640px] shrink-0 cursor-pointer overflow-hidden rounded-[14px] p-6 transition-transform hover:scale-[1.02]"
      style={{ background: cardBackground(item.gradient), boxShadow: "0px 14px 20px 0px " + bottom + "5C" }}
    >
      <ArtImage
        candidates={objectCandidates(item)}
        alt=""
        className="pointer-events-none absolute inset-0 h-full w-full object-cover opacity-30"
        style={{ objectPosition: "50% 30%" }}
      />
      <div className="relative flex h-full flex-col justify-between">
        <h3 data-testid="banner-heading" className="text-2xl font-bold leading-[1.25] text-white">
          {launchWording ? t.youLaunched : t.youPlay}
          {/* A long name wraps inside the banner instead of widening it past the view. */}
          <span title={item.name} className="line-clamp-2 break-words uppercase">
            {item.name}
          </span>
        </h3>
        <div className="flex items-end justify-between gap-6">
          <button type="button" data-testid="banner-button" onClick={act} className="rounded-[10px] bg-white px-4 py-2 text-sm font-bold text-primary">
            {launchWording ? t.launchAgain : t.playAgain}
          </button>
          {item.type === "APP" ? (
            <ArtImage
              candidates={iconCandidates(item)}
              alt={item.name}
              className="h-10 w-auto rounded-[12px] opacity-90"
              fallback={
                <span className="flex h-12 w-12 items-center justify-center rounded-[14px] bg-white/20 text-white/60">
                  <AppWindow size={24} />
                </span>
              }
            />
          ) : (
            <ArtImage candidates={logoCandidates(item)} alt={item.name} className="h-12 max-w-[40%] object-contain object-right-bottom opacity-90" />
          )}
        </div>
      </div>
    </div>
  );
}

interface RecentRowProps {
  items: Item[];
  onLaunched: () => void;
}

/** A titled, sideways-scrolling row of banners; nothing at all when it has no items. */
export function RecentBannerRow({
  title,
  subtitle,
  items,
  variant,
  onAction,
}: {
  title: string;
  subtitle: string;
  items: Item[];
  variant: BannerVariant;
  onAction: (item: Item) => void;
}) {
  if (items.length === 0) return null;
  return (
    <section data-testid="recent-row" data-variant={variant} className="mb-10">
      <h2 className="text-2xl font-bold text-text">{title}</h2>
      <p className="text-xs text-text-secondary">{subtitle}</p>
      <div className="scrollbar-none -mx-2 flex gap-4 overflow-x-auto px-2 pb-6 pt-4">
        {items.map((item) => (
          <RecentBanner key={item.id} item={item} variant={variant} onAction={onAction} />
        ))}
      </div>
    </section>
  );
}

/** One of the three rows, by variant: mixed (all), play (games) or launch (applications). */
export function RecentRow({ items, onLaunched, variant }: RecentRowProps & { variant: BannerVariant }) {
  const { t } = useLanguage();
  const launch = (item: Item) => {
    launchItem(item).then(onLaunched, (e) => console.error("Launch failed:", e));
  };
  return (
    <RecentBannerRow
      title={variant === "launch" ? t.recentLaunch : t.recentPlay}
      subtitle={t.pickUpWhereYouLeftOff}
      items={bannerItems(items, variant)}
      variant={variant}
      onAction={launch}
    />
  );
}

export const RecentForAll = (p: RecentRowProps) => <RecentRow {...p} variant="mixed" />;
export const RecentPlay = (p: RecentRowProps) => <RecentRow {...p} variant="play" />;
export const RecentLaunch = (p: RecentRowProps) => <RecentRow {...p} variant="launch" />;
