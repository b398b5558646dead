import { describe, expect, test } from "vitest";
import { adaptivePalette, contrastRatio, over, parseHex, type Rgb } from "../../src/theme/readableColors";

const BLACK: Rgb = [0, 0, 0];
const RED_500: Rgb = [251, 44, 54];

/** A colour as the page would paint it: "#rrggbb" or "rgba(r, g, b, a)" laid over `under`; "" is none. */
function painted(css: string, under: Rgb): Rgb {
  if (css === "") return under;
  const m = /^rgba\((\d+), (\d+), (\d+), ([\d.]+)\)$/.exec(css);
  if (m) return over([+m[1], +m[2], +m[3]], +m[4], under);
  const hex = parseHex(css);
  if (!hex) throw new Error("not a colour: " + css);
  return hex;
}

const alphaOf = (css: string) => (css.startsWith("rgba") ? Number(css.slice(css.lastIndexOf(",") + 1, -1)) : 1);

describe("contrast", () => {
  test.each([
    ["#ffffff", "#000000", 21],
    ["#767676", "#ffffff", 4.54],
    ["#777777", "#ffffff", 4.48],
    ["#ff0000", "#ffffff", 4.0],
  ])("%s on %s reads at %d:1", (a, b, ratio) => {
    expect(contrastRatio(parseHex(a)!, parseHex(b)!)).toBeCloseTo(ratio, 2);
  });
});

describe("adaptive installer colours", () => {
  // Bottom colour first, top second, as packages carry them.
  test.each([
    { name: "light yellow", gradient: ["#f59e0b", "#fbbf24"], text: "#000000" },
    { name: "light blue", gradient: ["#67cef7", "#e0f2fe"], text: "#000000" },
    { name: "near white", gradient: ["#ffffff", "#f8fafc"], text: "#000000" },
    // White on this purple falls just short: a faint veil makes up for it.
    { name: "default purple", gradient: ["#716AE7", "#5b54d1"], text: null },
    { name: "dark", gradient: ["#111827", "#1f2937"], text: "#ffffff" },
    { name: "mid grey", gradient: ["#808080", "#767676"], text: null },
    { name: "dark to light", gradient: ["#1e1b4b", "#fde047"], text: null },
    { name: "black to white", gradient: ["#000000", "#ffffff"], text: null },
    { name: "not colours", gradient: ["red", ""], text: null },
  ])("$name: every text reads at 4.5:1 on what it sits on", ({ gradient, text }) => {
    const p = adaptivePalette(gradient as [string, string]);
    if (text !== null) {
      expect(p.text).toBe(text);
      // A gradient that is light or dark throughout needs no veil.
      expect(p.veil).toBe("");
    }
    const bottom = parseHex(gradient[0]) ?? parseHex("#716ae7")!;
    const top = parseHex(gradient[1]) ?? parseHex("#716ae7")!;
    const failures: string[] = [];
    const check = (what: string, fg: string, ground: Rgb) => {
      const ratio = contrastRatio(painted(fg, ground), ground);
      if (ratio < 4.5) failures.push(`${what} ${fg} at ${ratio.toFixed(2)}:1`);
    };
    // Finer than the palette looks, to catch a dip between its samples.
    for (let i = 0; i <= 100; i++) {
      const ground = painted(p.veil, over(bottom, i / 100, top));
      const panel = over(BLACK, 0.3, ground);
      for (const [surface, g] of [
        ["gradient", ground],
        ["panel", panel],
      ] as const) {
        check("text on " + surface, p.text, g);
        check("secondary on " + surface, p.secondary, g);
        check("muted on " + surface, p.muted, g);
      }
      check("accent", p.accentText, ground);
      check("error", p.error, over(RED_500, 0.1, ground));
      check("bare error", p.error, ground);
      check("title", p.title, painted(p.titleVeil, over(BLACK, 0.4, ground)));
    }
    check("on accent", p.onAccent, bottom);
    expect(failures).toEqual([]);
  });

  test("the roles stay apart where the gradient leaves room: secondary and muted are fainter, the accent keeps its hue", () => {
    for (const gradient of [
      ["#111827", "#1f2937"],
      ["#ffffff", "#f8fafc"],
    ] as const) {
      const p = adaptivePalette(gradient);
      expect(alphaOf(p.secondary)).toBeLessThan(1);
      expect(alphaOf(p.muted)).toBeLessThanOrEqual(alphaOf(p.secondary));
    }
    // A dark blue accent on a dark ground is lightened, not replaced by the text colour.
    const [r, g, b] = parseHex(adaptivePalette(["#1d4ed8", "#0f172a"]).accentText)!;
    expect(b).toBeGreaterThan(r);
    expect(b).toBeGreaterThan(g);
  });
});
