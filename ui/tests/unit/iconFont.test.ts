import { describe, expect, it, vi } from "vitest";
import opentype from "opentype.js";
import { outline, pathSubpaths, type Point, type Shape } from "../../scripts/svgOutlines";
import { buildIconFont, iconShapes } from "../../scripts/iconFont";
import { FIRST_CODE_POINT, ICON_GLYPHS, iconCodePoint } from "../../src/ui/iconGlyphs";

// Holes wind against their outer contour, so the signed areas add up to the painted area.
function paintedArea(polygons: Point[][]): number {
  let sum = 0;
  for (const p of polygons) for (let i = 0; i < p.length; i++) sum += p[i][0] * p[(i + 1) % p.length][1] - p[(i + 1) % p.length][0] * p[i][1];
  return Math.abs(sum / 2);
}

const shape = (tag: string, attributes: Record<string, string>): Shape => ({ tag, attributes });

describe("outline", () => {
  // Areas a stroke of width 2 with round caps and joins paints, worked out by hand; curves
  // become chords a few thousandths of a unit inside them, which costs a little area.
  const cases: [string, Shape[], boolean, number][] = [
    ["a line: a 20 by 2 bar and two half discs", [shape("line", { x1: "2", y1: "12", x2: "22", y2: "12" })], false, 40 + Math.PI],
    ["a circle: a ring from 9 to 11", [shape("circle", { cx: "12", cy: "12", r: "10" })], false, Math.PI * (121 - 81)],
    ["a filled circle: the disc to 11", [shape("circle", { cx: "12", cy: "12", r: "10" })], true, Math.PI * 121],
    ["a square path of relative and absolute lines", [shape("path", { d: "M2 2h10v10H2z" })], false, 144 - (4 - Math.PI) - 64],
    ["the same square from absolute lines", [shape("path", { d: "M2 2H12V12H2Z" })], false, 144 - (4 - Math.PI) - 64],
    // The stroke's outer edge rounds the corners to a radius of 2.
    ["a filled rounded rectangle", [shape("rect", { x: "2", y: "2", width: "10", height: "10", rx: "1" })], true, 144 - (4 - Math.PI) * 4],
    ["a half circle drawn as an arc", [shape("path", { d: "M2 12a10 10 0 0 1 20 0" })], false, (Math.PI * (121 - 81)) / 2 + Math.PI],
    ["arc flags written without separators", [shape("path", { d: "M2 12a10 10 0 0120 0" })], false, (Math.PI * (121 - 81)) / 2 + Math.PI],
    [
      "overlapping strokes paint their union once",
      [shape("line", { x1: "2", y1: "12", x2: "22", y2: "12" }), shape("line", { x1: "2", y1: "12", x2: "22", y2: "12" })],
      false,
      40 + Math.PI,
    ],
    ["a dot: a zero-length line is its round cap", [shape("path", { d: "M12 12h.01" })], false, Math.PI + 0.02],
  ];
  it.each(cases)("%s", (_name, shapes, filled, area) => {
    expect(Math.abs(paintedArea(outline(shapes, 2, filled)) - area)).toBeLessThan(area * 1e-3 + 0.03);
  });

  it("follows smooth curves to the point they reach", () => {
    const [s] = pathSubpaths("M0 0C0 10 10 10 10 0S20 -10 20 0Q25 5 30 0T40 0");
    const last = s.points[s.points.length - 1];
    expect(last[0]).toBeCloseTo(40, 6);
    expect(last[1]).toBeCloseTo(0, 6);
    // The reflected control of S bends the second half the other way.
    expect(Math.min(...s.points.filter(([x]) => x > 10 && x < 20).map(([, y]) => y))).toBeLessThan(-5);
  });

  it.each([
    ["a command the format lacks", () => pathSubpaths("M0 0 K 1 1"), 'unknown path command "K"'],
    ["a command cut short", () => pathSubpaths("M0 0 L 1"), "path data ends inside a command"],
    ["an element with no outline", () => outline([shape("text", {})], 2, false), "cannot draw an SVG <text> element as a glyph"],
  ])("refuses %s", (_name, run, message) => {
    expect(run).toThrow(message);
  });
});

describe("icon font", () => {
  const bytes = buildIconFont();
  const font = opentype.parse(bytes.slice().buffer as ArrayBuffer);

  it("has every listed variant at its code point, an em wide and inside the em", () => {
    ICON_GLYPHS.forEach((entry, i) => {
      const glyph = font.charToGlyph(String.fromCodePoint(FIRST_CODE_POINT + i));
      expect(glyph.name, entry.name).toBe(`icon${i}`);
      expect(glyph.advanceWidth).toBe(font.unitsPerEm);
      const points = glyph.path.commands.filter((c) => c.x !== undefined);
      expect(points.length).toBeGreaterThan(2);
      for (const c of points) {
        expect(c.x!).toBeGreaterThanOrEqual(0);
        expect(c.x!).toBeLessThanOrEqual(font.unitsPerEm);
        expect(c.y!).toBeGreaterThanOrEqual(0);
        expect(c.y!).toBeLessThanOrEqual(font.unitsPerEm);
      }
    });
    expect(font.ascender - font.descender).toBe(font.unitsPerEm);
  });

  it("reads the drawings the icon set renders, in each variant", () => {
    expect(iconShapes({ name: "X" }).map((s) => s.tag)).toEqual(["path", "path"]);
    const plain = paintedArea(outline(iconShapes({ name: "Folder" }), 2, false));
    const filled = paintedArea(outline(iconShapes({ name: "Folder", filled: true }), 2, true));
    const bold = paintedArea(outline(iconShapes({ name: "Check", strokeWidth: 3 }), 3, false));
    expect(filled).toBeGreaterThan(plain * 2);
    expect(bold).toBeGreaterThan(paintedArea(outline(iconShapes({ name: "Check" }), 2, false)) * 1.3);
    expect(() => iconShapes({ name: "NoSuchIcon" })).toThrow('the icon set has no icon "NoSuchIcon"');
  });

  it("comes out the same from every build, its checksums right", () => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(new Date(2031, 0, 1));
      expect(buildIconFont()).toEqual(bytes);
    } finally {
      vi.useRealTimers();
    }
    // The font's words sum to the format's magic number once the head's adjustment is in.
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let sum = 0;
    for (let i = 0; i < bytes.byteLength; i += 4) sum = (sum + (i + 4 <= bytes.byteLength ? view.getUint32(i) : 0)) >>> 0;
    expect(sum).toBe(0xb1b0afba);
  });

  it("draws a variant it does not have as the plain icon", () => {
    const plain = iconCodePoint("FolderOpen");
    expect(iconCodePoint("FolderOpen", 2, true)).not.toBe(plain);
    expect(iconCodePoint("FolderOpen", 3, false)).toBe(plain);
    expect(iconCodePoint("Check", 3)).not.toBe(iconCodePoint("Check"));
  });
});
