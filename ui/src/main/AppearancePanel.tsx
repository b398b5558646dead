import { useState } from "react";
import { useLanguage } from "../i18n/LanguageContext";
import { CustomPaletteEditor } from "../theme/CustomPaletteEditor";
import {
  colorsFor,
  commitPaletteColor,
  darkColors,
  loadCustomColors,
  loadThemeId,
  selectTheme,
  type ThemeColors,
  type ThemeId,
} from "../theme/themes";

const SWATCHES: ThemeId[] = ["light", "default", "dark", "purple", "ocean", "custom"];

/** Language and theme choice, until the settings dialog hosts them. */
export function AppearancePanel() {
  const { t, language, languages, setLanguage } = useLanguage();
  const [theme, setTheme] = useState<ThemeId>(loadThemeId);
  const [palette, setPalette] = useState<ThemeColors>(() => loadCustomColors() ?? darkColors());

  return (
    <section data-testid="appearance" className="flex flex-col gap-4">
      <div>
        <h2 className="mb-2 text-sm font-bold text-text">{t.interfaceLanguage}</h2>
        <div className="flex flex-wrap gap-2">
          {languages.map((l) => (
            <button
              key={l.code}
              type="button"
              data-testid={"language-" + l.code}
              onClick={() => setLanguage(l.code)}
              className={
                "rounded-[10px] border px-3 py-1.5 text-xs " +
                (l.code === language ? "border-primary bg-primary/15 text-primary" : "border-border text-text-secondary hover:bg-border/50")
              }
            >
              {l.nativeName}
            </button>
          ))}
        </div>
      </div>
      <div>
        <h2 className="mb-2 text-sm font-bold text-text">{t.appearanceTheme}</h2>
        <div className="flex flex-wrap gap-2">
          {SWATCHES.map((id) => {
            const c = id === "custom" ? palette : colorsFor(id);
            return (
              <button
                key={id}
                type="button"
                data-testid={"theme-" + id}
                onClick={() => {
                  setTheme(id);
                  selectTheme(id, palette);
                }}
                className={"flex items-center gap-2 rounded-[12px] border px-3 py-2 text-xs " + (id === theme ? "border-primary text-primary" : "border-border text-text-secondary")}
              >
                <span className="h-4 w-4 rounded-full border border-border" style={{ background: `linear-gradient(135deg, ${c.background} 50%, ${c.primary} 50%)` }} />
                {t[id]}
              </button>
            );
          })}
        </div>
      </div>
      <CustomPaletteEditor palette={palette} onCommit={(member, value) => setPalette(commitPaletteColor(palette, member, value, theme))} />
    </section>
  );
}
