import { describe, expect, it } from "vitest";
import { initializers, type Node, parseChunk } from "../../scripts/chunkModules";
import { encloseOnDemand } from "../../scripts/encloseOnDemand";

// Chunks shaped as the bundler writes them before minifying: a "// <path>" line opens a
// module's part, a wrapped module ends with its initializer, and its export object is
// built by __exportAll. Each chunk sets `result` to a function called once it has run.
const RUNTIME = `// \\0rolldown/runtime.js
var __esmMin = (fn, res) => () => (fn && (res = fn(fn = 0)), res);
var __exportAll = (all) => { const t = {}; for (const k in all) Object.defineProperty(t, k, { get: all[k], enumerable: true }); return t; };
`;

function run(code: string): unknown {
  return (new Function(code + "\nreturn result;")() as () => unknown)();
}

function topLevelNames(code: string): string[] {
  return parseChunk(code).flatMap((s) => {
    if (s.type === "FunctionDeclaration") return [(s.id as Node).name as string];
    if (s.type === "VariableDeclaration") return (s.declarations as Node[]).map((d) => (d.id as Node).name as string);
    return [];
  });
}

// a and b import each other; both use the eager log module; main opens a on demand.
const MUTUAL = `// src/log.ts
var log = [];
function note(entry) { log.push(entry); }
// src/b.ts
var b_value;
function describeB() { return "b" + b_value; }
var init_b = __esmMin((() => {
  init_a();
  note("b");
  b_value = 2;
}));
// src/a.ts
var a_exports = __exportAll({ describe: () => describe, total: () => total });
var total;
function describe() { return describeB() + "/a"; }
var init_a = __esmMin((() => {
  init_b();
  note("a");
  total = b_value + 1;
}));
// src/main.ts
var openA = () => (init_a(), a_exports);
`;

describe("encloseOnDemand", () => {
  it("moves modules opened on demand into one scope that their first use loads", () => {
    const chunk =
      MUTUAL +
      `var result = () => {
  const first = openA();
  const again = openA();
  return [first === again, first.total, first.describe(), log.slice()];
};`;
    const enclosed = encloseOnDemand(RUNTIME + chunk);
    expect(run(RUNTIME + chunk)).toEqual([true, 3, "b2/a", ["b", "a"]]);
    expect(run(enclosed)).toEqual([true, 3, "b2/a", ["b", "a"]]);

    expect(parseChunk(enclosed).flatMap(initializers)).toEqual([]);
    const names = topLevelNames(enclosed);
    for (const moved of ["b_value", "describeB", "init_b", "total", "describe"]) expect(names).not.toContain(moved);
    // What the rest of the script names keeps a stand-in; the eager module stays as it was.
    for (const kept of ["init_a", "a_exports", "log", "note", "openA"]) expect(names).toContain(kept);
  });

  it("moves a module whose names eager code only shadows", () => {
    const chunk =
      MUTUAL +
      `function label(describe) { const total = "!"; return "[" + describe + total + "]"; }
var result = () => label(openA().describe());`;
    const enclosed = encloseOnDemand(RUNTIME + chunk);
    expect(topLevelNames(enclosed)).not.toContain("describe");
    expect(run(enclosed)).toEqual("[b2/a!]");
  });

  it("loads the scope once when stand-ins run while the script is still starting", () => {
    // Both thunks are first used before the script reaches the loader's own lines; a
    // second load would build new modules, run their bodies again and change a_exports.
    const chunk = `// src/main.ts
var starts = 0;
var openA = () => (init_a(), a_exports);
var openB = () => (init_b(), b_exports);
// src/a.ts
var a_exports = __exportAll({ id: () => id });
var id;
var init_a = __esmMin((() => {
  starts++;
  id = "a";
}));
// src/b.ts
var b_exports = __exportAll({ a: () => seenA });
var seenA;
var init_b = __esmMin((() => {
  starts++;
  init_a();
  seenA = a_exports;
}));
// src/app.ts
var firstA = openA();
var firstB = openB();
var result = () => [firstA.id, firstB.a === firstA, openA() === firstA, openB() === firstB, starts];`;
    const enclosed = encloseOnDemand(RUNTIME + chunk);
    expect(topLevelNames(enclosed)).not.toContain("seenA");
    expect(run(RUNTIME + chunk)).toEqual(["a", true, true, true, 2]);
    expect(run(enclosed)).toEqual(["a", true, true, true, 2]);
  });

  // A stand-in declared where its part was would be set again after code before that line
  // had loaded the scope, and would then call itself until the stack overflows.
  it("keeps a later module's initializer once an earlier use has loaded the scope", () => {
    const chunk = `// src/a.ts
var a_exports = __exportAll({ id: () => idA });
var idA;
var init_a = __esmMin((() => { idA = "a"; }));
// src/boot.ts
var openA = () => (init_a(), a_exports);
var openB = () => (init_b(), b_exports);
var early = openA().id;
// src/b.ts
var b_exports = __exportAll({ id: () => idB });
var idB;
var init_b = __esmMin((() => { idB = "b"; }));
// src/main.ts
var result = () => [early, openB().id, openA().id];`;
    const enclosed = encloseOnDemand(RUNTIME + chunk);
    expect(run(RUNTIME + chunk)).toEqual(["a", "b", "a"]);
    expect(run(enclosed)).toEqual(["a", "b", "a"]);
  });

  // Each chunk must come out unchanged: moving a module would break it or change when it runs.
  const untouched: [string, string][] = [
    [
      "a module whose initializer the top level calls",
      `// src/a.ts
var a_exports = __exportAll({ id: () => id });
var id;
var init_a = __esmMin((() => { id = "a"; }));
// src/main.ts
init_a();
var result = () => (init_a(), a_exports).id;`,
    ],
    [
      "a module whose initializer runs from one the top level calls",
      `// src/a.ts
var a_exports = __exportAll({ id: () => id });
var id;
var init_a = __esmMin((() => { id = "a"; }));
// src/b.ts
var init_b = __esmMin((() => { init_a(); }));
// src/main.ts
init_b();
var result = () => (init_a(), a_exports).id;`,
    ],
    [
      "a module whose top level runs a statement",
      `// src/log.ts
var log = [];
// src/a.ts
log.push("a loaded");
var init_a = __esmMin((() => { log.push("a"); }));
// src/main.ts
var result = () => (init_a(), log);`,
    ],
    [
      "a module whose top level computes a value",
      `// src/a.ts
var a_exports = __exportAll({ table: () => table });
var table = [1, 2, 3].map((n) => n * 2);
var ready;
var init_a = __esmMin((() => { ready = true; }));
// src/main.ts
var result = () => (init_a(), a_exports).table;`,
    ],
    [
      "a module whose function eager code calls",
      `// src/a.ts
function twice(n) { return 2 * n; }
var ready;
var init_a = __esmMin((() => { ready = true; }));
// src/main.ts
var result = () => { init_a(); return twice(2); };`,
    ],
    [
      "an export object read without its initializer",
      `// src/a.ts
var a_exports = __exportAll({ id: () => id });
var id;
var init_a = __esmMin((() => { id = "a"; }));
// src/main.ts
var result = () => { init_a(); return a_exports.id; };`,
    ],
    [
      "an export object read after another module's initializer",
      `// src/a.ts
var a_exports = __exportAll({ id: () => id });
var id;
var init_a = __esmMin((() => { id = "a"; }));
// src/b.ts
var tag = "b".toUpperCase();
var init_b = __esmMin((() => { init_a(); }));
// src/main.ts
var result = () => (init_b(), a_exports).id;`,
    ],
    [
      "an initializer handed on instead of called",
      `// src/a.ts
var id;
var init_a = __esmMin((() => { id = "a"; }));
// src/main.ts
var result = () => [init_a].map((start) => start());`,
    ],
  ];
  it.each(untouched)("leaves %s as it is", (_name, chunk) => {
    expect(encloseOnDemand(RUNTIME + chunk)).toBe(RUNTIME + chunk);
    expect(() => run(RUNTIME + chunk)).not.toThrow();
  });

  it("keeps a module that a module kept in place names directly", () => {
    // b calls a's function, so a can move only with b; main opens b on demand.
    const chunk = (main: string) => `// src/a.ts
function twice(n) { return 2 * n; }
var ready;
var init_a = __esmMin((() => { ready = true; }));
// src/b.ts
var b_exports = __exportAll({ quadruple: () => quadruple });
function quadruple(n) { return twice(twice(n)); }
var init_b = __esmMin((() => { init_a(); }));
// src/main.ts
${main}`;
    const onDemand = RUNTIME + chunk("var result = () => (init_b(), b_exports).quadruple(1);");
    const enclosed = encloseOnDemand(onDemand);
    expect(topLevelNames(enclosed)).not.toContain("twice");
    expect(topLevelNames(enclosed)).not.toContain("quadruple");
    expect(run(enclosed)).toBe(4);

    // Naming b's function directly keeps b, and with it a.
    const direct = RUNTIME + chunk("var result = () => { init_b(); return quadruple(1); };");
    expect(encloseOnDemand(direct)).toBe(direct);
    expect(run(direct)).toBe(4);
  });
});
