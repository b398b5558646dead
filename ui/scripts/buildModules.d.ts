// The parts of the build-only libraries the page's build steps call; neither ships types.

declare module "clipper-lib" {
  type IntPoint = { X: number; Y: number };
  const ClipperLib: {
    ClipperOffset: new (
      miterLimit: number,
      arcTolerance: number,
    ) => {
      AddPath(path: IntPoint[], join: number, end: number): void;
      Execute(solution: IntPoint[][], delta: number): void;
    };
    Clipper: {
      new (): {
        AddPaths(paths: IntPoint[][], type: number, closed: boolean): void;
        Execute(type: number, solution: IntPoint[][], subjectFill: number, clipFill: number): boolean;
      };
      CleanPolygons(paths: IntPoint[][], distance: number): IntPoint[][];
    };
    JoinType: { jtRound: number };
    EndType: { etOpenRound: number; etClosedLine: number };
    PolyType: { ptSubject: number };
    ClipType: { ctUnion: number };
    PolyFillType: { pftNonZero: number };
  };
  export default ClipperLib;
}

declare module "opentype.js" {
  export class Path {
    moveTo(x: number, y: number): void;
    lineTo(x: number, y: number): void;
    close(): void;
  }
  export class Glyph {
    constructor(options: { name: string; unicode?: number; advanceWidth: number; path: Path });
  }
  export class Font {
    constructor(options: { familyName: string; styleName: string; unitsPerEm: number; ascender: number; descender: number; glyphs: Glyph[] });
    toArrayBuffer(): ArrayBuffer;
  }
  export function parse(buffer: ArrayBuffer): {
    unitsPerEm: number;
    ascender: number;
    descender: number;
    charToGlyph(char: string): { name: string; advanceWidth: number; path: { commands: { type: string; x?: number; y?: number }[] } };
  };
  // Node loads the library's CommonJS build: its exports come as one object.
  const opentype: { Font: typeof Font; Glyph: typeof Glyph; Path: typeof Path; parse: typeof parse };
  export default opentype;
}
