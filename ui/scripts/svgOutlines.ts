// The filled outline of a stroked icon drawing: its shapes flattened to polylines, each
// stroked with round caps and joins (and filled too, for the filled variants), then merged
// into non-overlapping polygons. Drawn in a font, an icon costs the page a glyph instead
// of an SVG subtree.
import ClipperLib from "clipper-lib";

export type Point = [number, number];
export interface Subpath {
  points: Point[];
  closed: boolean;
}
export interface Shape {
  tag: string;
  attributes: Record<string, string>;
}

// Largest distance between a curve and the polyline standing in for it, in drawing units
// (an icon is drawn in 24): a two-hundredth of a pixel at 24 px.
const TOLERANCE = 0.005;
// Clipper works on integers.
const SCALE = 1000;

function segmentsFor(length: number, radius: number): number {
  if (radius <= 0) return 1;
  const step = 2 * Math.acos(Math.max(-1, 1 - TOLERANCE / radius));
  return Math.max(1, Math.ceil(length / radius / step));
}

function arcPoints(cx: number, cy: number, rx: number, ry: number, phi: number, from: number, sweep: number): Point[] {
  const n = segmentsFor(Math.abs(sweep) * Math.max(rx, ry), Math.max(rx, ry));
  const cos = Math.cos(phi);
  const sin = Math.sin(phi);
  const out: Point[] = [];
  for (let i = 1; i <= n; i++) {
    const t = from + (sweep * i) / n;
    const x = rx * Math.cos(t);
    const y = ry * Math.sin(t);
    out.push([cx + x * cos - y * sin, cy + x * sin + y * cos]);
  }
  return out;
}

// An SVG elliptical arc from its endpoint form to points along it.
function svgArc(p0: Point, rx: number, ry: number, degrees: number, large: boolean, sweep: boolean, p1: Point): Point[] {
  rx = Math.abs(rx);
  ry = Math.abs(ry);
  if (rx === 0 || ry === 0 || (p0[0] === p1[0] && p0[1] === p1[1])) return [p1];
  const phi = (degrees * Math.PI) / 180;
  const cos = Math.cos(phi);
  const sin = Math.sin(phi);
  const dx = (p0[0] - p1[0]) / 2;
  const dy = (p0[1] - p1[1]) / 2;
  const x1 = cos * dx + sin * dy;
  const y1 = -sin * dx + cos * dy;
  const grow = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (grow > 1) {
    rx *= Math.sqrt(grow);
    ry *= Math.sqrt(grow);
  }
  const num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  const k = (large === sweep ? -1 : 1) * Math.sqrt(Math.max(0, num / den));
  const cx1 = (k * rx * y1) / ry;
  const cy1 = (-k * ry * x1) / rx;
  const cx = cos * cx1 - sin * cy1 + (p0[0] + p1[0]) / 2;
  const cy = sin * cx1 + cos * cy1 + (p0[1] + p1[1]) / 2;
  const angle = (ux: number, uy: number, vx: number, vy: number) => Math.atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  const from = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  let delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  if (!sweep && delta > 0) delta -= 2 * Math.PI;
  if (sweep && delta < 0) delta += 2 * Math.PI;
  const points = arcPoints(cx, cy, rx, ry, phi, from, delta);
  points[points.length - 1] = p1;
  return points;
}

function cubic(p0: Point, c1: Point, c2: Point, p1: Point): Point[] {
  // A chord over a parameter step h strays at most h² M / 8 from the curve, M bounding
  // the second derivative: 6 times the larger second difference of the control points.
  const bend = (a: Point, b: Point, c: Point) => Math.hypot(a[0] - 2 * b[0] + c[0], a[1] - 2 * b[1] + c[1]);
  const m = 6 * Math.max(bend(p0, c1, c2), bend(c1, c2, p1));
  const n = Math.max(1, Math.ceil(Math.sqrt(m / (8 * TOLERANCE))));
  const out: Point[] = [];
  for (let i = 1; i <= n; i++) {
    const t = i / n;
    const u = 1 - t;
    out.push([
      u * u * u * p0[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t * t * t * p1[0],
      u * u * u * p0[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t * t * t * p1[1],
    ]);
  }
  return out;
}

function quadratic(p0: Point, c: Point, p1: Point): Point[] {
  const c1: Point = [p0[0] + ((c[0] - p0[0]) * 2) / 3, p0[1] + ((c[1] - p0[1]) * 2) / 3];
  const c2: Point = [p1[0] + ((c[0] - p1[0]) * 2) / 3, p1[1] + ((c[1] - p1[1]) * 2) / 3];
  return cubic(p0, c1, c2, p1);
}

const ARGUMENTS: Record<string, number> = { m: 2, l: 2, h: 1, v: 1, c: 6, s: 4, q: 4, t: 2, a: 7, z: 0 };

// The subpaths of path data, every command of SVG 1.1.
export function pathSubpaths(d: string): Subpath[] {
  const tokens = d.match(/[a-zA-Z]|[-+]?(?:\d*\.\d+|\d+\.?)(?:[eE][-+]?\d+)?/g) ?? [];
  const subpaths: Subpath[] = [];
  let current: Subpath | undefined;
  let at: Point = [0, 0];
  let start: Point = [0, 0];
  let lastControl: Point | undefined;
  let lastQuadratic: Point | undefined;
  let i = 0;
  let command = "";
  const number = () => {
    const token = tokens[i++];
    if (token === undefined || /[a-zA-Z]/.test(token)) throw new Error(`path data ends inside a command: "${d}"`);
    return parseFloat(token);
  };
  // Arc flags may be written without separators ("a1 1 0 011 1").
  const flag = () => {
    const token = tokens[i];
    if (token !== undefined && /^[01]\d/.test(token)) {
      tokens[i] = token.slice(1);
      return token[0] === "1";
    }
    return number() !== 0;
  };
  const add = (points: Point[]) => {
    if (!current) {
      current = { points: [at], closed: false };
      subpaths.push(current);
    }
    current.points.push(...points);
    at = points[points.length - 1];
  };
  while (i < tokens.length) {
    if (/[a-zA-Z]/.test(tokens[i])) command = tokens[i++];
    else if (!command) throw new Error(`path data does not start with a command: "${d}"`);
    const relative = command === command.toLowerCase();
    const kind = command.toLowerCase();
    if (!(kind in ARGUMENTS)) throw new Error(`unknown path command "${command}"`);
    const base: Point = relative ? at : [0, 0];
    const point = (): Point => {
      const x = number();
      return [base[0] + x, base[1] + number()];
    };
    let control: Point | undefined;
    let quadraticControl: Point | undefined;
    switch (kind) {
      case "m": {
        at = point();
        start = at;
        current = { points: [at], closed: false };
        subpaths.push(current);
        command = relative ? "l" : "L"; // further pairs are lines
        break;
      }
      case "l":
        add([point()]);
        break;
      case "h":
        add([[(relative ? at[0] : 0) + number(), at[1]]]);
        break;
      case "v":
        add([[at[0], (relative ? at[1] : 0) + number()]]);
        break;
      case "c": {
        const c1 = point();
        control = point();
        add(cubic(at, c1, control, point()));
        break;
      }
      case "s": {
        const c1: Point = lastControl ? [2 * at[0] - lastControl[0], 2 * at[1] - lastControl[1]] : at;
        control = point();
        add(cubic(at, c1, control, point()));
        break;
      }
      case "q": {
        quadraticControl = point();
        add(quadratic(at, quadraticControl, point()));
        break;
      }
      case "t": {
        quadraticControl = lastQuadratic ? [2 * at[0] - lastQuadratic[0], 2 * at[1] - lastQuadratic[1]] : at;
        add(quadratic(at, quadraticControl, point()));
        break;
      }
      case "a": {
        const rx = number();
        const ry = number();
        const rotation = number();
        const large = flag();
        const sweep = flag();
        add(svgArc(at, rx, ry, rotation, large, sweep, point()));
        break;
      }
      case "z":
        if (current) current.closed = true;
        at = start;
        current = undefined;
        break;
    }
    lastControl = control;
    lastQuadratic = quadraticControl;
  }
  return subpaths;
}

function num(attributes: Record<string, string>, name: string, fallback = 0): number {
  const value = attributes[name];
  return value === undefined ? fallback : parseFloat(value);
}

function ellipse(cx: number, cy: number, rx: number, ry: number): Subpath {
  return { points: arcPoints(cx, cy, rx, ry, 0, 0, 2 * Math.PI), closed: true };
}

function listPoints(value: string | undefined): Point[] {
  const numbers = (value ?? "")
    .trim()
    .split(/[\s,]+/)
    .filter(Boolean)
    .map(Number);
  const points: Point[] = [];
  for (let i = 0; i + 1 < numbers.length; i += 2) points.push([numbers[i], numbers[i + 1]]);
  return points;
}

// The subpaths one drawing element describes.
export function shapeSubpaths({ tag, attributes: a }: Shape): Subpath[] {
  switch (tag) {
    case "path":
      return pathSubpaths(a.d ?? "");
    case "circle":
      return [ellipse(num(a, "cx"), num(a, "cy"), num(a, "r"), num(a, "r"))];
    case "ellipse":
      return [ellipse(num(a, "cx"), num(a, "cy"), num(a, "rx"), num(a, "ry"))];
    case "line":
      return [
        {
          points: [
            [num(a, "x1"), num(a, "y1")],
            [num(a, "x2"), num(a, "y2")],
          ],
          closed: false,
        },
      ];
    case "polyline":
      return [{ points: listPoints(a.points), closed: false }];
    case "polygon":
      return [{ points: listPoints(a.points), closed: true }];
    case "rect": {
      const x = num(a, "x");
      const y = num(a, "y");
      const w = num(a, "width");
      const h = num(a, "height");
      let rx = a.rx !== undefined ? num(a, "rx") : num(a, "ry");
      let ry = a.ry !== undefined ? num(a, "ry") : rx;
      rx = Math.min(rx, w / 2);
      ry = Math.min(ry, h / 2);
      if (rx <= 0 || ry <= 0)
        return [
          {
            points: [
              [x, y],
              [x + w, y],
              [x + w, y + h],
              [x, y + h],
            ],
            closed: true,
          },
        ];
      const d = `M${x + rx} ${y}H${x + w - rx}A${rx} ${ry} 0 0 1 ${x + w} ${y + ry}V${y + h - ry}A${rx} ${ry} 0 0 1 ${x + w - rx} ${y + h}H${x + rx}A${rx} ${ry} 0 0 1 ${x} ${y + h - ry}V${y + ry}A${rx} ${ry} 0 0 1 ${x + rx} ${y}Z`;
      return pathSubpaths(d);
    }
  }
  throw new Error(`cannot draw an SVG <${tag}> element as a glyph`);
}

type IntPath = { X: number; Y: number }[];

function toClipper(points: Point[]): IntPath {
  return points.map(([x, y]) => ({ X: Math.round(x * SCALE), Y: Math.round(y * SCALE) }));
}

// Polygons (outer contours and holes, wound oppositely) in drawing units.
export function outline(shapes: Shape[], strokeWidth: number, filled: boolean): Point[][] {
  const offset = new ClipperLib.ClipperOffset(2, TOLERANCE * SCALE);
  const fills: IntPath[][] = [];
  for (const shape of shapes) {
    const subpaths = shapeSubpaths(shape);
    for (const { points, closed } of subpaths) {
      const path = toClipper(points);
      // A zero-length subpath still draws its round cap: a dot.
      const end = closed ? ClipperLib.EndType.etClosedLine : ClipperLib.EndType.etOpenRound;
      offset.AddPath(path, ClipperLib.JoinType.jtRound, end);
    }
    // Each element fills its own subpaths, open ones closed, by the non-zero rule.
    if (filled) fills.push(subpaths.filter((s) => s.points.length > 2).map((s) => toClipper(s.points)));
  }
  const stroke: IntPath[] = [];
  offset.Execute(stroke, (strokeWidth / 2) * SCALE);
  const union = new ClipperLib.Clipper();
  union.AddPaths(stroke, ClipperLib.PolyType.ptSubject, true);
  const filledElements: IntPath[] = [];
  for (const paths of fills) {
    const one = new ClipperLib.Clipper();
    one.AddPaths(paths, ClipperLib.PolyType.ptSubject, true);
    const area: IntPath[] = [];
    one.Execute(ClipperLib.ClipType.ctUnion, area, ClipperLib.PolyFillType.pftNonZero, ClipperLib.PolyFillType.pftNonZero);
    filledElements.push(...area);
  }
  union.AddPaths(filledElements, ClipperLib.PolyType.ptSubject, true);
  const merged: IntPath[] = [];
  union.Execute(ClipperLib.ClipType.ctUnion, merged, ClipperLib.PolyFillType.pftNonZero, ClipperLib.PolyFillType.pftNonZero);
  return ClipperLib.Clipper.CleanPolygons(merged, 0.5).map((p: IntPath) => p.map(({ X, Y }) => [X / SCALE, Y / SCALE] as Point));
}
