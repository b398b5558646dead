// The page's icons, drawn as glyphs of its icon font (built from the icon set's drawings)
// in a square box of the icon's size: the same look as the icon set's SVG components,
// without an SVG subtree per icon. The props are the subset of theirs the page uses.
import type { CSSProperties } from "react";
import fontUrl from "virtual:icon-font";
import { DEFAULT_STROKE_WIDTH, ICON_FONT_FAMILY, iconCodePoint, type IconName } from "./iconGlyphs";

export interface IconProps {
  size?: number;
  strokeWidth?: number;
  // "currentColor" draws the filled variant.
  fill?: string;
  className?: string;
  style?: CSSProperties;
  "data-testid"?: string;
}

export type IconComponent = (props: IconProps) => React.JSX.Element;

// Once, before the first render: the face loads when a glyph first needs it.
export function installIconFont(): void {
  if (typeof FontFace === "undefined" || !document.fonts) return;
  document.fonts.add(new FontFace(ICON_FONT_FAMILY, `url("${fontUrl}") format("opentype")`, { display: "block" }));
}

function icon(name: IconName): IconComponent {
  function Icon({ size = 24, strokeWidth = DEFAULT_STROKE_WIDTH, fill, className, style, "data-testid": testId }: IconProps) {
    const filled = fill !== undefined && fill !== "none";
    return (
      // The glyph is generated content, so the icon adds nothing to the text around it.
      <span
        aria-hidden="true"
        data-icon={name}
        data-glyph={String.fromCodePoint(iconCodePoint(name, strokeWidth, filled))}
        data-testid={testId}
        className={className ? "vd-icon " + className : "vd-icon"}
        style={{ fontSize: size, width: size, height: size, ...style }}
      />
    );
  }
  Icon.displayName = name;
  return Icon;
}

export const AlertCircle = icon("AlertCircle");
export const AppWindow = icon("AppWindow");
export const Archive = icon("Archive");
export const ArrowRight = icon("ArrowRight");
export const BookOpen = icon("BookOpen");
export const Check = icon("Check");
export const CheckCircle2 = icon("CheckCircle2");
export const CheckSquare = icon("CheckSquare");
export const ChevronDown = icon("ChevronDown");
export const ChevronRight = icon("ChevronRight");
export const Database = icon("Database");
export const Download = icon("Download");
export const ExternalLink = icon("ExternalLink");
export const EyeOff = icon("EyeOff");
export const FileText = icon("FileText");
export const Filter = icon("Filter");
export const Folder = icon("Folder");
export const FolderMinus = icon("FolderMinus");
export const FolderOpen = icon("FolderOpen");
export const FolderPlus = icon("FolderPlus");
export const Gamepad2 = icon("Gamepad2");
export const Globe = icon("Globe");
export const Image = icon("Image");
export const Layers = icon("Layers");
export const LayoutGrid = icon("LayoutGrid");
export const Loader2 = icon("Loader2");
export const Lock = icon("Lock");
export const LockOpen = icon("LockOpen");
export const LogIn = icon("LogIn");
export const LogOut = icon("LogOut");
export const Minus = icon("Minus");
export const Monitor = icon("Monitor");
export const Music = icon("Music");
export const Package = icon("Package");
export const Pencil = icon("Pencil");
export const Play = icon("Play");
export const Plus = icon("Plus");
export const RefreshCw = icon("RefreshCw");
export const RotateCcw = icon("RotateCcw");
export const Search = icon("Search");
export const Settings = icon("Settings");
export const Shield = icon("Shield");
export const Sparkles = icon("Sparkles");
export const Square = icon("Square");
export const Trash2 = icon("Trash2");
export const TriangleAlert = icon("TriangleAlert");
export const Upload = icon("Upload");
export const User = icon("User");
export const X = icon("X");
