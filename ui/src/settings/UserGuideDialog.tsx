import type { ReactNode } from "react";
import { BookOpen, ExternalLink, FileText, Folder, Image, Layers, Music, Sparkles } from "../ui/icons";
import { useLanguage } from "../i18n/LanguageContext";
import { Dialog, DialogHeader } from "../ui/Dialog";
import { openCustomFolder, textBeforeCustom } from "./customFolder";

interface Props {
  open: boolean;
  onClose: () => void;
}

/** Folder names are the system's own and stay as they are in every language. */
function FolderLink({ sub, label }: { sub: string; label: string }) {
  return (
    <button
      type="button"
      title="Open in Explorer"
      data-testid={"guide-link-" + (sub || "custom")}
      onClick={() => void openCustomFolder(sub)}
      className="inline-flex items-center gap-1 rounded-[6px] bg-primary/10 px-1.5 py-0.5 align-middle font-mono text-[11px] text-primary hover:bg-primary/20"
    >
      <Folder size={11} />
      {label}
    </button>
  );
}

function Chip({ children }: { children: ReactNode }) {
  return <span className="rounded-[6px] bg-primary/10 px-1.5 py-0.5 font-mono text-[11px] text-primary">{children}</span>;
}

function GuideSection({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  return (
    <section>
      <div className="mb-3 flex items-center gap-2">
        <span className="flex h-8 w-8 items-center justify-center rounded-[10px] bg-primary/15 text-primary">{icon}</span>
        <h3 className="text-sm font-bold">{title}</h3>
      </div>
      <div className="pl-10 text-[13px] text-text-secondary">{children}</div>
    </section>
  );
}

function TreeRow({ sub, label, comment, indent }: { sub: string; label: string; comment?: string; indent: boolean }) {
  return (
    <button
      type="button"
      title="Open in Explorer"
      data-testid={"guide-tree-" + (sub || "custom")}
      onClick={() => void openCustomFolder(sub)}
      className={"group flex w-full items-center gap-2 rounded-[6px] py-0.5 text-left hover:bg-primary/10 " + (indent ? "pl-5" : "")}
    >
      <Folder size={12} className="text-primary" />
      <span className="text-text">{label}</span>
      {comment && <span className="text-text-muted">// {comment}</span>}
      <ExternalLink size={11} className="ml-auto opacity-0 group-hover:opacity-100" />
    </button>
  );
}

export function UserGuideDialog({ open, onClose }: Props) {
  const { t } = useLanguage();
  const priorities = [
    { n: 1, tone: "text-green-500 bg-green-500/15", title: t.guidePriority1, desc: t.guidePriority1Desc, link: true },
    { n: 2, tone: "text-yellow-500 bg-yellow-500/15", title: t.guidePriority2, desc: t.guidePriority2Desc, link: false },
    { n: 3, tone: "text-blue-500 bg-blue-500/15", title: t.guidePriority3, desc: t.guidePriority3Desc, link: false },
  ];
  const steps: ReactNode[] = [
    t.guideStep1,
    t.guideStep2,
    <>
      {textBeforeCustom(t.guideStep3)}
      <FolderLink sub="apps" label="custom/apps/" /> {t.guideOr} <FolderLink sub="games" label="custom/games/" />
    </>,
    t.guideStep4,
  ];
  const imageCards = [
    { title: t.guideForApps, first: t.guideIcon, sub: "apps" },
    { title: t.guideForGames, first: t.guideLogo, sub: "games" },
  ];

  return (
    <Dialog open={open} onClose={onClose} width={660} radius={14} label={t.guideTitle} fadeBackdrop layer={60}>
      <div data-testid="user-guide-dialog" className="flex max-h-[85vh] flex-col">
        <DialogHeader
          icon={<BookOpen size={20} />}
          title={t.guideTitle}
          subtitle={t.guideSubtitle}
          onClose={onClose}
          closeLabel={t.cancel}
          closeTestId="user-guide-close"
          iconTone="bg-primary text-white"
          frame="shrink-0 border-b border-border px-5 py-4"
        />

        <div className="min-h-0 flex-1 space-y-8 overflow-y-auto p-6" style={{ scrollbarWidth: "none" }}>
          <GuideSection icon={<Layers size={16} />} title={t.guideHowAssetsLoad}>
            <p className="mb-3">{t.guideHowAssetsLoadDesc}</p>
            <div className="flex flex-col gap-2">
              {priorities.map((p) => (
                <div key={p.n} className="flex items-start gap-3 rounded-[10px] border border-border bg-background p-3">
                  <span className={"flex h-6 w-6 shrink-0 items-center justify-center rounded-full text-xs font-bold " + p.tone}>{p.n}</span>
                  <div>
                    <div className="flex items-center gap-2">
                      {p.link && <FolderLink sub="" label="custom/" />}
                      <span className={"text-xs font-bold uppercase " + p.tone.split(" ")[0]}>{p.title}</span>
                    </div>
                    <div className="mt-1 text-xs">{p.desc}</div>
                  </div>
                </div>
              ))}
            </div>
          </GuideSection>

          <GuideSection icon={<Folder size={16} />} title={t.guideFileStructure}>
            <p className="mb-2">{t.guideClickToOpen}</p>
            <div className="rounded-[10px] border border-border bg-background p-3 font-mono text-[12px]">
              <TreeRow sub="" label="custom/" indent={false} />
              <div className="flex items-center gap-2 py-0.5 pl-5">
                <FileText size={12} className="text-yellow-500" />
                <span className="text-text">data.velk</span>
                <span className="text-text-muted">// {t.guideAppsComment}</span>
              </div>
              <TreeRow sub="apps" label="apps/" comment={t.guideImagesAppsComment} indent />
              <TreeRow sub="games" label="games/" comment={t.guideImagesGamesComment} indent />
            </div>
          </GuideSection>

          <GuideSection icon={<Sparkles size={16} />} title={t.guideAddingCustom}>
            <div className="rounded-[10px] bg-primary/10 p-3">
              <p className="mb-2">{t.guideAddingCustomDesc}</p>
              <ol className="flex flex-col gap-2">
                {steps.map((step, i) => (
                  <li key={i} className="flex items-center gap-2">
                    <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-primary text-[11px] font-bold text-white">{i + 1}</span>
                    <span>{step}</span>
                  </li>
                ))}
              </ol>
            </div>
          </GuideSection>

          <GuideSection icon={<Image size={16} />} title={t.guideAddingImages}>
            <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
              {imageCards.map((card) => (
                <div key={card.sub} className="flex flex-col gap-2 rounded-[10px] border border-border bg-background p-3 text-xs">
                  <div className="font-semibold text-text">{card.title}</div>
                  <div className="flex flex-wrap items-center gap-1">
                    {card.first}
                    <FolderLink sub={card.sub} label={`custom/${card.sub}/`} />
                    <Chip>id.png</Chip>
                  </div>
                  <div className="flex flex-wrap items-center gap-1">
                    {t.guideObject}
                    <FolderLink sub={card.sub} label={`custom/${card.sub}/`} />
                    <Chip>id_object.png</Chip>
                  </div>
                </div>
              ))}
            </div>
            <p className="mt-2 text-xs">Supported: PNG, JPG, SVG, WebP, GIF</p>
          </GuideSection>

          <GuideSection icon={<Music size={16} />} title={t.guideAddingSounds}>
            <div className="mb-2 flex flex-wrap items-center gap-1">
              <FolderLink sub="games" label="custom/games/" /> {t.guideOr} <FolderLink sub="apps" label="custom/apps/" />
              <Chip>id.mp3</Chip>
            </div>
            <p>{t.guideSoundsDesc}</p>
            <p className="mt-1 text-xs">{t.guideSoundsFormats}</p>
          </GuideSection>
        </div>

        <div className="shrink-0 border-t border-border py-3 text-center text-[10px] uppercase tracking-wider text-text-muted">{t.guideFooter}</div>
      </div>
    </Dialog>
  );
}
