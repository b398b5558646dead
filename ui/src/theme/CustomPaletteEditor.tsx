import { useLanguage } from "../i18n/LanguageContext";
import type { TextKey } from "../i18n/en";
import { ColorField } from "./ColorField";
import type { ThemeColors } from "./themes";

const FIELDS: { label: TextKey; member: keyof ThemeColors }[] = [
  { label: "primaryColor", member: "primary" },
  { label: "background", member: "background" },
  { label: "sidebar", member: "sidebar" },
  { label: "textColor", member: "textColor" },
  { label: "secondaryText", member: "textSecondary" },
  { label: "cardBackground", member: "cardBackground" },
  { label: "borderColor", member: "borderColor" },
];

interface Props {
  palette: ThemeColors;
  onCommit: (member: keyof ThemeColors, value: string) => void;
}

export function CustomPaletteEditor({ palette, onCommit }: Props) {
  const { t } = useLanguage();
  return (
    <div data-testid="palette-editor" className="rounded-[14px] border border-border bg-background p-4">
      <div className="mb-3 flex items-center gap-3">
        <span className="h-8 w-8 rounded-full" style={{ background: "linear-gradient(135deg, #ec4899, #8b5cf6)" }} />
        <div>
          <div className="text-sm font-bold text-text">{t.customPalette}</div>
          <div className="text-[11px] text-text-muted">{t.customPaletteDesc}</div>
        </div>
      </div>
      <div className="grid grid-cols-2 gap-x-4 gap-y-2">
        {FIELDS.map((f) => (
          <ColorField key={f.member} testId={"color-" + f.member} label={t[f.label]} value={palette[f.member]} onCommit={(v) => onCommit(f.member, v)} />
        ))}
      </div>
      <div className="mt-3 text-[11px] text-text-muted">{t.changesApplyImmediately}</div>
    </div>
  );
}
