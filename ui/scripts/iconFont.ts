// The page's icons as one small font, made at build time from the icon set's own drawings:
// SVG icons in the first view made the idle web process about 2 MiB larger than the
// same icons drawn as text (make bench). Each glyph is its icon's outline at its stroke
// width, square in the em, so text of the icon's size draws it in the icon's box.
import { createHash } from "node:crypto";
import { createElement, type ComponentType } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import * as lucide from "lucide-react";
import opentype, { type Path } from "opentype.js";
import type { Plugin } from "vite";
import { DEFAULT_STROKE_WIDTH, FIRST_CODE_POINT, ICON_FONT_FAMILY, ICON_GLYPHS, type IconGlyph } from "../src/ui/iconGlyphs";
import { outline, type Shape } from "./svgOutlines";

const VIEW = 24;
// Font units per drawing unit: a hundredth of a pixel at 24 px.
const UNITS = 100;
const EM = VIEW * UNITS;

// The drawing's elements as the icon set renders them, checked for what the outline assumes.
export function iconShapes(glyph: IconGlyph): Shape[] {
  const component = (lucide as unknown as Record<string, ComponentType<Record<string, unknown>>>)[glyph.name];
  if (!component) throw new Error(`the icon set has no icon "${glyph.name}"`);
  const markup = renderToStaticMarkup(createElement(component, { strokeWidth: glyph.strokeWidth ?? DEFAULT_STROKE_WIDTH, fill: glyph.filled ? "currentColor" : "none" }));
  const root = /^<svg ([^>]*)>/.exec(markup);
  const attributes = (text: string) => Object.fromEntries([...text.matchAll(/([\w:-]+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));
  const svg = attributes(root?.[1] ?? "");
  if (svg.viewBox !== `0 0 ${VIEW} ${VIEW}` || svg["stroke-linecap"] !== "round" || svg["stroke-linejoin"] !== "round")
    throw new Error(`icon "${glyph.name}" is not drawn with round strokes in a ${VIEW} box: ${root?.[0]}`);
  const inner = markup.slice(root![0].length, markup.lastIndexOf("</svg>"));
  const shapes = [...inner.matchAll(/<(\w+)((?:\s+[\w:-]+="[^"]*")*)\s*\/?>(?:<\/\1>)?/g)].map((m) => ({ tag: m[1], attributes: attributes(m[2]) }));
  for (const shape of shapes)
    if (shape.attributes.fill || shape.attributes.stroke || shape.attributes.transform || shape.attributes.opacity)
      throw new Error(`icon "${glyph.name}" paints an element of its own: <${shape.tag}>`);
  return shapes;
}

function glyphPath(glyph: IconGlyph): Path {
  const path = new opentype.Path();
  for (const polygon of outline(iconShapes(glyph), glyph.strokeWidth ?? DEFAULT_STROKE_WIDTH, glyph.filled ?? false)) {
    polygon.forEach(([x, y], i) => (i ? path.lineTo : path.moveTo).call(path, Math.round(x * UNITS), Math.round((VIEW - y) * UNITS)));
    path.close();
  }
  return path;
}

export function buildIconFont(glyphs: readonly IconGlyph[] = ICON_GLYPHS): Uint8Array {
  const font = new opentype.Font({
    familyName: ICON_FONT_FAMILY,
    styleName: "Regular",
    unitsPerEm: EM,
    // The em is the icon's box, from the baseline up: with a line height of 1 the glyph
    // fills its line exactly.
    ascender: EM,
    descender: 0,
    glyphs: [
      new opentype.Glyph({ name: ".notdef", advanceWidth: EM, path: new opentype.Path() }),
      ...glyphs.map((g, i) => new opentype.Glyph({ name: `icon${i}`, unicode: FIRST_CODE_POINT + i, advanceWidth: EM, path: glyphPath(g) })),
    ],
  });
  return withoutDates(new Uint8Array(font.toArrayBuffer()));
}

function checksum(view: DataView, from: number, length: number): number {
  let sum = 0;
  for (let i = from; i < from + length; i += 4) sum = (sum + (i + 4 <= view.byteLength ? view.getUint32(i) : 0)) >>> 0;
  return sum;
}

// The writer stamps the font with the time it was made; zero dates keep the build's output,
// and so its file name, the same from one build to the next.
function withoutDates(bytes: Uint8Array): Uint8Array {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tables = view.getUint16(4);
  for (let entry = 12; entry < 12 + tables * 16; entry += 16) {
    if (String.fromCharCode(...bytes.subarray(entry, entry + 4)) !== "head") continue;
    const head = view.getUint32(entry + 8);
    const length = view.getUint32(entry + 12);
    for (let at = head + 20; at < head + 36; at += 4) view.setUint32(at, 0); // created, modified
    view.setUint32(head + 8, 0); // the whole font's adjustment, worked out again below
    view.setUint32(entry + 4, checksum(view, head, (length + 3) & ~3));
    view.setUint32(head + 8, (0xb1b0afba - checksum(view, 0, bytes.byteLength)) >>> 0);
  }
  return bytes;
}

const MODULE = "virtual:icon-font";

// `import fontUrl from "virtual:icon-font"` gives the font's address: a file of the build,
// or one the development server serves.
export function iconFontPlugin(): Plugin {
  let made: { bytes: Uint8Array; file: string } | undefined;
  const make = () => {
    if (!made) {
      const bytes = buildIconFont();
      made = { bytes, file: `assets/icons-${createHash("sha256").update(bytes).digest("hex").slice(0, 8)}.otf` };
    }
    return made;
  };
  return {
    name: "vendelo-icon-font",
    resolveId: (id) => (id === MODULE ? "\0" + MODULE : undefined),
    load(id) {
      if (id === "\0" + MODULE) return `export default ${JSON.stringify("/" + make().file)};`;
    },
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        if (request.url !== "/" + make().file) return next();
        response.setHeader("Content-Type", "font/otf");
        response.end(make().bytes);
      });
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName: make().file, source: make().bytes });
    },
  };
}
