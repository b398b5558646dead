// Text and accent colours of the adaptive installer, chosen by contrast against what they sit on:
// the package's own gradient, its darker panels and its title bar. Pure functions, no errors: a
// colour that cannot be read counts as the default gradient's.

export type Rgb = readonly [number, number, number];

/** Contrast every text here reaches, as asked of body text for accessibility (WCAG AA). */
export const MIN_TEXT_CONTRAST = 4.5;

const WHITE: Rgb = [255, 255, 255];
const BLACK: Rgb = [0, 0, 0];
const RED: Rgb = [251, 44, 54];
const FALLBACK: Rgb = [113, 106, 231];
/** What the choices aim at: a little above the promise, so that colours between the samples
 *  and channels rounded to whole numbers still keep it. */
const TARGET = 4.6;
/** Where the gradient is looked at between its two ends. */
const SAMPLES = 21;
/** The black layers of the panels and fields, and of the title bar. */
export const PANEL_SHADE = 0.3;
export const TITLE_SHADE = 0.4;
/** The error panel: red at this opacity over the column. */
export const ERROR_TINT = 0.1;

export function parseHex(text: string): Rgb | null {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text.trim());
  if (!m) return null;
  const h = m[1].length === 3 ? [...m[1]].map((c) => c + c).join("") : m[1];
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as unknown as Rgb;
}

export function toHex(c: Rgb): string {
  return "#" + c.map((v) => Math.round(v).toString(16).padStart(2, "0")).join("");
}

/** WCAG relative luminance of an sRGB colour. */
export function relativeLuminance(c: Rgb): number {
  const lin = c.map((v) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
}

export function contrastRatio(a: Rgb, b: Rgb): number {
  const [hi, lo] = [relativeLuminance(a), relativeLuminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** `top` at opacity `alpha` laid over `under`, as the page paints it (in sRGB). */
export function over(top: Rgb, alpha: number, under: Rgb): Rgb {
  return [0, 1, 2].map((i) => top[i] * alpha + under[i] * (1 - alpha)) as unknown as Rgb;
}

/** The colours a linear gradient passes through, its ends included. */
export function gradientSamples(from: Rgb, to: Rgb): Rgb[] {
  return Array.from({ length: SAMPLES }, (_, i) => over(to, i / (SAMPLES - 1), from));
}

const worst = (fg: Rgb, alpha: number, grounds: Rgb[]) => Math.min(...grounds.map((g) => contrastRatio(over(fg, alpha, g), g)));

/** The thinnest veil of the colour opposite `color` over `base` on which `color` reads. */
function veilFor(color: Rgb, base: Rgb[], layers: (veiled: Rgb[]) => Rgb[]): { color: Rgb; veil: number; contrast: number } {
  const veilColor = color === WHITE ? BLACK : WHITE;
  for (let step = 0; ; step++) {
    const veil = step / 20;
    const contrast = worst(color, 1, layers(base.map((g) => over(veilColor, veil, g))));
    // A full veil of the other colour reads at 21:1, so this ends.
    if (contrast >= TARGET || step === 20) return { color, veil, contrast };
  }
}

/** White or black, whichever reads on every ground, and the opacity of the veil of the other
 *  colour laid over `base` (0 for none; only a ground that is light at one end and dark at the
 *  other needs one). `layers` gives the grounds the text meets on the veiled base (panels drawn
 *  over it). The one with the thinner veil wins, then the one that reads better. */
export function readableText(base: Rgb[], layers: (veiled: Rgb[]) => Rgb[] = (v) => v): { color: Rgb; veil: number } {
  const fits = [WHITE, BLACK].map((color) => veilFor(color, base, layers));
  const [a, b] = fits;
  const best = a.veil !== b.veil ? (a.veil < b.veil ? a : b) : a.contrast >= b.contrast ? a : b;
  return { color: best.color, veil: best.veil };
}

/** The lowest opacity from `start` up at which `fg` still reads on every ground. */
function readableAlpha(fg: Rgb, start: number, grounds: Rgb[]): number {
  for (let a = start; a < 1; a = Math.round((a + 0.05) * 100) / 100) if (worst(fg, a, grounds) >= TARGET) return a;
  return 1;
}

/** `hue` moved toward `toward` just far enough to read on every ground. */
function readableTint(hue: Rgb, toward: Rgb, grounds: Rgb[]): Rgb {
  for (let step = 0; step < 10; step++) {
    const c = over(toward, step / 10, hue);
    if (worst(c, 1, grounds) >= TARGET) return c;
  }
  return toward;
}

const rgba = (c: Rgb, a: number) => (a >= 1 ? toHex(c) : `rgba(${c.map(Math.round).join(", ")}, ${a})`);

export interface AdaptivePalette {
  /** Main, secondary and muted text; the two lighter ones as light as they can be and still read. */
  text: string;
  secondary: string;
  muted: string;
  /** Lines, outlines, tracks and hover fills: the text colour faint. */
  line: string;
  /** Laid over the whole window's gradient when it is light at one end and dark at the other;
   *  empty when none is needed. */
  veil: string;
  /** The accent as text and icons (the percentage, ticks, spinner); the fill (buttons, bars) stays
   *  the gradient's own colour, with `onAccent` as the text on it. */
  accentText: string;
  onAccent: string;
  /** Error text on its red panel. */
  error: string;
  /** Title bar text, and a veil over the bar's black layer when neither colour reads on it
   *  (empty when none is needed). */
  title: string;
  titleVeil: string;
}

/** The adaptive theme's colours for a package gradient (bottom colour first, top colour second). */
export function adaptivePalette(gradient: readonly [string, string]): AdaptivePalette {
  const bottom = parseHex(gradient[0]) ?? FALLBACK;
  const top = parseHex(gradient[1]) ?? FALLBACK;
  const ground = gradientSamples(top, bottom);
  const shaded = (alpha: number, gs: Rgb[]) => gs.map((g) => over(BLACK, alpha, g));
  // The column's text sits on the gradient itself and on its darker panels and fields.
  const { color, veil } = readableText(ground, (v) => [...v, ...shaded(PANEL_SHADE, v)]);
  const veilColor = color === WHITE ? BLACK : WHITE;
  const veiled = ground.map((g) => over(veilColor, veil, g));
  const column = [...veiled, ...shaded(PANEL_SHADE, veiled)];
  const titleGround = shaded(TITLE_SHADE, veiled);
  const title = readableText(titleGround);
  const onAccent = contrastRatio(WHITE, bottom) >= contrastRatio(BLACK, bottom) ? WHITE : BLACK;
  return {
    text: toHex(color),
    secondary: rgba(color, readableAlpha(color, 0.7, column)),
    muted: rgba(color, readableAlpha(color, 0.5, column)),
    line: rgba(color, 0.1),
    veil: veil > 0 ? rgba(veilColor, veil) : "",
    accentText: toHex(readableTint(bottom, color, veiled)),
    onAccent: toHex(onAccent),
    // Error text stands on its red panel, and bare on the gradient before a package is read.
    error: toHex(readableTint(RED, color, [...veiled, ...veiled.map((g) => over(RED, ERROR_TINT, g))])),
    title: toHex(title.color),
    titleVeil: title.veil > 0 ? rgba(title.color === WHITE ? BLACK : WHITE, title.veil) : "",
  };
}

/** The black veil under white text that stands on a vertical gradient (bottom colour first, top
 *  second) between `from` and `to`, fractions of its height from the top; empty when none is needed. */
export function whiteTextVeil(gradient: readonly [string, string], from: number, to: number): string {
  const bottom = parseHex(gradient[0]) ?? FALLBACK;
  const top = parseHex(gradient[1]) ?? FALLBACK;
  const ground = gradientSamples(over(bottom, from, top), over(bottom, to, top));
  const { veil } = veilFor(WHITE, ground, (v) => v);
  return veil > 0 ? rgba(BLACK, veil) : "";
}
