import { describe, expect, it } from "vitest";
import { deferFunctions } from "../../scripts/deferFunctions";

// Chunks shaped as the bundler writes them before minifying: a "// <path>" line opens a
// module's part, and a wrapped module ends with its initializer.
const RUNTIME = `// \\0rolldown/runtime.js
var __esmMin = (fn, res) => () => (fn && (res = fn(fn = 0)), res);
`;

function run(chunk: string): unknown {
  return new Function(RUNTIME + chunk + "\nreturn result;")();
}

function topLevelFunctions(code: string): string[] {
  return [...code.matchAll(/^function (\w+)/gm)].map((m) => m[1]);
}

describe("deferFunctions", () => {
  it("assigns a wrapped module's functions in its initializer, before its imports run", () => {
    // a and b import each other: b's initializer runs inside a's and calls a's function.
    const chunk = `// src/a.ts
function twice(x) { return 2 * x; }
var fromB;
var init_a = __esmMin((() => {
  init_b();
  fromB = half(10);
}));
// src/b.ts
function half(x) { return x / 2; }
var early;
var init_b = __esmMin((() => {
  init_a();
  early = twice(3);
}));
init_a();
var result = [fromB, early, twice(4)];`;
    const deferred = deferFunctions(RUNTIME + chunk);
    expect(topLevelFunctions(deferred)).toEqual([]);
    expect(run(chunk)).toEqual([5, 6, 8]);
    expect(new Function(deferred + "\nreturn result;")()).toEqual([5, 6, 8]);
  });

  // Each chunk must come out unchanged: moving its function would break or change it.
  const untouched: [string, string][] = [
    [
      "a module without an initializer",
      `// src/params.ts
function read() { return 1; }
// src/b.ts
var v;
var init_b = __esmMin((() => { v = read(); }));
init_b();
var result = v;`,
    ],
    [
      "an empty initializer, whose calls the minifier may drop",
      `// src/params.ts
function read() { return 1; }
var init_params = __esmMin((() => {}));
var result = read();`,
    ],
    [
      "an initializer of a module without a line of its own",
      `// src/a.ts
function read() { return 1; }
var x, y;
var init_commands = __esmMin((() => { y = 2; }));
var result = read();`,
    ],
    [
      "a function after the initializer, of a later module",
      `// src/a.ts
var x;
var init_a = __esmMin((() => { x = 1; })), later;
function read() { return 2; }
var result = read();`,
    ],
  ];
  it.each(untouched)("leaves %s as it is", (_name, chunk) => {
    expect(deferFunctions(RUNTIME + chunk)).toBe(RUNTIME + chunk);
    expect(() => run(chunk)).not.toThrow();
  });

  it("takes the initializer the bundler numbered beside another of its name", () => {
    const chunk = `// node_modules/lib/dist/index.mjs
function one() { return 1; }
var v;
var init_index$1 = __esmMin((() => { v = one(); }));
init_index$1();
var result = [v, one()];`;
    const deferred = deferFunctions(RUNTIME + chunk);
    expect(topLevelFunctions(deferred)).toEqual([]);
    expect(new Function(deferred + "\nreturn result;")()).toEqual([1, 1]);
  });

  it("keeps async functions and generators what they were", () => {
    const chunk = `// src/a.ts
async function later() { return 1; }
function* count() { yield 1; yield 2; }
var v;
var init_a = __esmMin((() => { v = [...count()]; }));
init_a();
var result = [v, later() instanceof Promise];`;
    expect(new Function(deferFunctions(RUNTIME + chunk) + "\nreturn result;")()).toEqual([[1, 2], true]);
  });
});
