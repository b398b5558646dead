// The two looks of the installer window as class names and colours per role.
import type { CSSProperties } from "react";
import type { InstallerThemeName, Manifest } from "./manifest";
import { adaptivePalette } from "../theme/readableColors";

export interface InstallerTheme {
  name: InstallerThemeName;
  /** The accent as a fill (buttons, bars) and as text or icons. */
  accent: string;
  accentText: string;
  panel: string;
  divider: string;
  text: string;
  secondary: string;
  muted: string;
  input: string;
  secondaryButton: string;
  untickedBox: string;
  track: string;
  overlay: string;
  pictureGradient: boolean;
  link: string;
  /** Error text (on its red panel). */
  error: string;
  /** Text on an accent-filled button. */
  onAccent: string;
  titleBar: string;
  titleText: string;
  /** The window's own colours: the gradient and the colours the classes above refer to. */
  rootStyle: CSSProperties;
  titleStyle: CSSProperties;
}

export function installerTheme(name: InstallerThemeName, m: Manifest): InstallerTheme {
  if (name === "adaptive") {
    // White on a light gradient cannot be read: text, accent and error colours follow the gradient,
    // through variables set on the window's root, so these class names stay fixed.
    const p = adaptivePalette(m.gradient);
    const veil = p.veil ? `linear-gradient(${p.veil}, ${p.veil}), ` : "";
    return {
      name,
      accent: m.gradient[0],
      accentText: p.accentText,
      panel: "bg-black/30 border border-(--inst-line)",
      divider: "border-(--inst-line)",
      text: "text-(--inst-text)",
      secondary: "text-(--inst-secondary)",
      muted: "text-(--inst-muted)",
      input: "bg-black/30 border border-(--inst-line) text-(--inst-text) placeholder:text-(--inst-muted) focus:border-(--inst-muted)",
      secondaryButton: "border border-(--inst-line) text-(--inst-secondary) hover:bg-(--inst-line)",
      untickedBox: "text-(--inst-muted)",
      track: "bg-(--inst-line)",
      overlay: "bg-black/40",
      pictureGradient: false,
      link: "text-(--inst-text) underline hover:text-(--inst-secondary)",
      error: "text-(--inst-error)",
      onAccent: p.onAccent,
      titleBar: "border-b border-(--inst-line) bg-black/40",
      titleText: "text-(--inst-title)",
      rootStyle: {
        color: p.text,
        background: veil + `linear-gradient(to bottom right, ${m.gradient[1]}, ${m.gradient[0]})`,
        ...({
          "--inst-text": p.text,
          "--inst-secondary": p.secondary,
          "--inst-muted": p.muted,
          "--inst-line": p.line,
          "--inst-error": p.error,
          "--inst-title": p.title,
        } as CSSProperties),
      },
      titleStyle: p.titleVeil ? { backgroundImage: `linear-gradient(${p.titleVeil}, ${p.titleVeil})` } : {},
    };
  }
  return {
    name,
    accent: "var(--color-primary)",
    accentText: "var(--color-primary)",
    panel: "bg-background border border-border",
    divider: "border-border",
    text: "text-text",
    secondary: "text-text-secondary",
    muted: "text-text-muted",
    input: "bg-background border border-border text-text placeholder:text-text-muted focus:border-primary",
    secondaryButton: "border border-border text-text-secondary hover:bg-border/50",
    untickedBox: "text-text-muted",
    track: "bg-border",
    overlay: "bg-black/30",
    pictureGradient: true,
    link: "text-primary underline hover:text-primary/80",
    error: "text-red-500",
    onAccent: "#fff",
    titleBar: "border-b border-border bg-sidebar",
    titleText: "text-text",
    rootStyle: {},
    titleStyle: {},
  };
}
