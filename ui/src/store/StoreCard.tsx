// One Store item as a 168 x 216 card: its gradient, cover and object art, name and size.
import { Check, Download } from "../ui/icons";
import { storeCoverCandidates, storeObjectCandidates } from "../library/art";
import { ArtImage } from "../library/card/ArtImage";
import { appTitleSize, cardBackground, cardShadow } from "../library/card/GameCard";
import { GameObjectArt } from "../library/card/ObjectArt";
import { useLanguage } from "../i18n/LanguageContext";
import { onActivationKey } from "../ui/activationKeys";
import type { StoreItem } from "./storeItems";

interface Props {
  item: StoreItem;
  installed: boolean;
  onDownload: () => void;
}

export function StoreCard({ item, installed, onDownload }: Props) {
  const { t } = useLanguage();
  const bottom = item.gradient[0];
  const covers = storeCoverCandidates(item.id, item.type, item.cover);
  const app = item.type === "APP";
  return (
    <div
      data-testid="store-card"
      data-item-id={item.id}
      data-installed={installed ? "true" : "false"}
      title={item.description}
      role="button"
      tabIndex={0}
      aria-label={item.name}
      aria-disabled={installed ? "true" : undefined}
      onClick={installed ? undefined : onDownload}
      onKeyDown={onActivationKey(installed ? () => {} : onDownload)}
      className={
        "group relative h-[216px] w-[168px] shrink-0 select-none overflow-hidden rounded-[14px] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary " +
        (installed ? "" : "cursor-pointer transition-transform duration-150 ease-out hover:scale-[1.03] active:scale-[0.95]")
      }
      style={{ background: cardBackground(item.gradient), boxShadow: cardShadow(bottom) }}
    >
      {app ? (
        <>
          <div
            data-testid="card-title"
            className="absolute left-2 right-2 top-4 z-20 break-words text-center font-black leading-tight text-white"
            style={{ fontSize: appTitleSize(item.name), textShadow: "0 2px 4px rgba(0,0,0,0.5)" }}
          >
            {item.name}
          </div>
          <div className="absolute inset-x-0 bottom-9 top-14 z-10 flex items-center justify-center">
            <ArtImage candidates={covers} alt="" className="max-h-[104px] max-w-[104px] object-contain drop-shadow-lg" />
          </div>
        </>
      ) : (
        <>
          <div className="absolute left-1/2 top-3 z-20 flex h-[44px] w-[132px] -translate-x-1/2 items-start justify-center overflow-hidden">
            <ArtImage
              candidates={covers}
              alt={item.name}
              className="max-h-full max-w-full object-contain object-top"
              fallback={
                <div data-testid="card-title" className="w-full break-words text-center text-[20px] font-black leading-tight text-white drop-shadow">
                  {item.name}
                </div>
              }
            />
          </div>
          <GameObjectArt candidates={storeObjectCandidates(item.id, item.type)} alt="" />
        </>
      )}
      <div className="absolute inset-x-0 bottom-0 z-30 flex flex-col items-center px-3 pb-2.5">
        {!app && (
          <div title={item.name} className="w-full truncate text-center text-sm font-bold text-white" style={{ textShadow: "0 2px 4px rgba(0,0,0,0.55)" }}>
            {item.name}
          </div>
        )}
        <div data-testid="store-card-size" className="text-[11px] text-white/80" style={{ textShadow: "0 1px 3px rgba(0,0,0,0.5)" }}>
          {item.size}
        </div>
      </div>
      {installed ? (
        <div data-testid="store-installed-badge" className="absolute right-2 top-2 z-40 flex items-center gap-1 rounded-full bg-black/60 px-2 py-0.5 text-[11px] text-white">
          <Check size={12} className="text-green-400" />
          {t.storeInstalled}
        </div>
      ) : (
        <div className="absolute right-2 top-2 z-40 flex h-7 w-7 items-center justify-center rounded-full bg-black/50 text-white opacity-0 transition-opacity group-hover:opacity-100">
          <Download size={14} />
        </div>
      )}
    </div>
  );
}
