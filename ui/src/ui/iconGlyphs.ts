// Every icon the page draws, in each variant it draws it: the build turns each entry into a
// glyph of the page's icon font, the n-th at U+E000 + n. Names are those of the icon set's
// components; a variant not listed here is drawn as the plain one.
export interface IconGlyph {
  name: string;
  strokeWidth?: number;
  filled?: boolean;
}

const PLAIN = [
  "AlertCircle",
  "AppWindow",
  "Archive",
  "ArrowRight",
  "BookOpen",
  "Check",
  "CheckCircle2",
  "CheckSquare",
  "ChevronDown",
  "ChevronRight",
  "Database",
  "Download",
  "ExternalLink",
  "EyeOff",
  "FileText",
  "Filter",
  "Folder",
  "FolderMinus",
  "FolderOpen",
  "FolderPlus",
  "Gamepad2",
  "Globe",
  "Image",
  "Layers",
  "LayoutGrid",
  "Loader2",
  "Lock",
  "LockOpen",
  "LogIn",
  "LogOut",
  "Minus",
  "Monitor",
  "Music",
  "Package",
  "Pencil",
  "Play",
  "Plus",
  "RefreshCw",
  "RotateCcw",
  "Search",
  "Settings",
  "Shield",
  "Sparkles",
  "Square",
  "Trash2",
  "TriangleAlert",
  "Upload",
  "User",
  "X",
] as const;

export type IconName = (typeof PLAIN)[number];

export const ICON_FONT_FAMILY = "Vendelo Icons";
export const DEFAULT_STROKE_WIDTH = 2;
export const FIRST_CODE_POINT = 0xe000;

export const ICON_GLYPHS: readonly IconGlyph[] = [
  ...PLAIN.map((name) => ({ name })),
  // The sidebar's current entry.
  { name: "FolderOpen", filled: true },
  { name: "LayoutGrid", filled: true },
  { name: "Gamepad2", filled: true },
  // The small tick of a checked menu entry.
  { name: "Check", strokeWidth: 3 },
];

function sameVariant(glyph: IconGlyph, name: string, strokeWidth: number, filled: boolean): boolean {
  return glyph.name === name && (glyph.strokeWidth ?? DEFAULT_STROKE_WIDTH) === strokeWidth && (glyph.filled ?? false) === filled;
}

// The code point of an icon's variant, or of its plain glyph when that variant is not made.
export function iconCodePoint(name: IconName, strokeWidth = DEFAULT_STROKE_WIDTH, filled = false): number {
  let index = ICON_GLYPHS.findIndex((g) => sameVariant(g, name, strokeWidth, filled));
  if (index < 0) index = ICON_GLYPHS.findIndex((g) => sameVariant(g, name, DEFAULT_STROKE_WIDTH, false));
  return FIRST_CODE_POINT + index;
}
