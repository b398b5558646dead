import { describe, expect, it } from "vitest";
import { type Node, parseChunk } from "../../scripts/chunkModules";
import { boundNames, topLevelReferences } from "../../scripts/topLevelReferences";

function names(code: string): string[] {
  return [...new Set(topLevelReferences(parseChunk(code)).map((r) => r.node.name))].sort();
}

describe("topLevelReferences", () => {
  // Each source names only what sits outside every scope in it, so the top level's own
  // declarations do not blur which names a scope hides.
  const cases: [string, string, string[]][] = [
    ["a parameter", "use(function (a) { return a + b; });", ["b", "use"]],
    ["a var hoisted out of a nested block", "use(function () { { var v = 1; } return v + w; });", ["use", "w"]],
    ["a let inside its block", "{ let x = 1; show(x); }", ["show"]],
    ["a let past its block", "{ let x = 1; } show(x);", ["show", "x"]],
    ["a let in a switch's cases", "switch (k) { case 1: let s = 1; show(s); }", ["k", "show"]],
    ["a catch parameter", "try { run(); } catch ({ message }) { show(message); }", ["run", "show"]],
    ["a named function expression inside itself", "use(function self() { return self; });", ["use"]],
    ["a named function expression outside itself", "use(function self() {}); show(self);", ["self", "show", "use"]],
    ["a class name inside its class", "use(class K { make() { return new K(); } });", ["use"]],
    ["a class declared in a function", "use(() => { class K {} return K; });", ["use"]],
    ["a for-let head", "for (let i = 0; i < n; i++) show(i);", ["n", "show"]],
    ["a for-of head", "for (const item of list) show(item);", ["list", "show"]],
    ["an object-pattern parameter with defaults", "use(({ a = fallback, b: { c }, ...rest } = defaults) => a + c + rest + d);", ["d", "defaults", "fallback", "use"]],
    ["property keys, shorthands and computed keys", "use({ key: value, short, [computed]: 1 });", ["computed", "short", "use", "value"]],
    ["member properties and computed members", "a.prop; b[index];", ["a", "b", "index"]],
    ["class member keys", "use(class { method() {} field = init; static [k] = 1; #p = 0; });", ["init", "k", "use"]],
    ["a label", "outer: for (;;) { if (done) break outer; continue outer; }", ["done"]],
    ["a meta property", "show(import.meta.url);", ["show"]],
  ];
  it.each(cases)("resolves %s", (_name, code, expected) => {
    expect(names(code)).toEqual(expected);
  });

  // Parameters with defaults do not see the body's var names: `b` in the default is the outer b.
  it("resolves a parameter default past a body declaration of the same name", () => {
    const outer = new Function("var b = 1; return (function (x = b) { var b = 2; return x; })();");
    expect(outer()).toBe(1);
    expect(names("use(function (x = b) { var b = 2; return x; });")).toEqual(["b", "use"]);
  });

  it("tells whether a reference runs where its statement runs", () => {
    const refs = topLevelReferences(parseChunk("start(); later(() => inArrow(), function () { inFunction(); }, (x = inDefault()) => x); class K { static { inStatic(); } }"));
    const inFunction = Object.fromEntries(refs.map((r) => [r.node.name, r.inFunction]));
    expect(inFunction).toMatchObject({ start: false, later: false, inArrow: true, inFunction: true, inDefault: true, inStatic: false });
  });
});

describe("boundNames", () => {
  it("collects every name a nested pattern binds, not its keys or defaults", () => {
    const [declaration] = parseChunk("var { a, b: [c, , ...d], e = fallback, [key]: f, ...g } = source;");
    const pattern = ((declaration.declarations as Node[])[0] as Node).id;
    expect([...boundNames(pattern)].sort()).toEqual(["a", "c", "d", "e", "f", "g"]);
  });
});
