// The two looks of the installer window as class names and colours per role.
import type { InstallerThemeName, Manifest } from "./manifest";

export interface InstallerTheme {
  name: InstallerThemeName;
  accent: string;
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
}

export function installerTheme(name: InstallerThemeName, m: Manifest): InstallerTheme {
  if (name === "adaptive") {
    return {
      name,
      accent: m.gradient[0],
      panel: "bg-black/30 border border-white/10",
      divider: "border-white/10",
      text: "text-white",
      secondary: "text-white/70",
      muted: "text-white/50",
      input: "bg-black/30 border border-white/10 text-white placeholder:text-white/40 focus:border-white/40",
      secondaryButton: "border border-white/10 text-white/80 hover:bg-white/10",
      untickedBox: "text-white/40",
      track: "bg-white/10",
      overlay: "bg-black/40",
      pictureGradient: false,
      link: "text-white underline hover:text-white/80",
    };
  }
  return {
    name,
    accent: "var(--color-primary)",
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
  };
}
