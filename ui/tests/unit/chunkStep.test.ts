import { describe, expect, it } from "vitest";
import { deferFunctionsPlugin } from "../../scripts/deferFunctions";
import { encloseOnDemandPlugin } from "../../scripts/encloseOnDemand";

// A chunk of two modules, b opened on demand from a; `wrapper` is the bundler's name for
// the function that builds module initializers.
const chunk = (wrapper: string) => `// \\0rolldown/runtime.js
var ${wrapper} = (fn, res) => () => (fn && (res = fn(fn = 0)), res);
var __exportAll = (all) => { const t = {}; for (const k in all) Object.defineProperty(t, k, { get: all[k], enumerable: true }); return t; };
// src/b.ts
var b_exports = __exportAll({ v: () => v });
function twice(x) { return 2 * x; }
var v;
var init_b = ${wrapper}((() => { v = twice(2); }));
// src/a.ts
var open = () => Promise.resolve().then(() => (init_b(), b_exports));
`;

// Runs a step's chunk hook as the bundler would, with b imported on demand or not.
function render(step: ReturnType<typeof deferFunctionsPlugin>, code: string, bOnDemand: boolean): string {
  const ids = ["/page/src/b.ts", "/page/src/a.ts"];
  const context = {
    getModuleInfo: (id: string) => ({ dynamicImporters: bOnDemand && id === ids[0] ? [ids[1]] : [] }),
  };
  const hook = step.renderChunk as (this: unknown, code: string, chunk: unknown) => { code: string };
  return hook.call(context, code, { moduleIds: ids }).code;
}

const steps: [string, () => ReturnType<typeof deferFunctionsPlugin>][] = [
  ["deferFunctions", deferFunctionsPlugin],
  ["encloseOnDemand", encloseOnDemandPlugin],
];

describe.each(steps)("the %s build step", (_name, plugin) => {
  it("stops the build when modules are imported on demand but no initializer is found", () => {
    expect(() => render(plugin(), chunk("__esmLazy"), true)).toThrow(/1 modules are imported on demand \(.*b\.ts\), but the chunk has no module initializer/);
  });

  it("reshapes the chunk when it finds the initializers", () => {
    const code = chunk("__esmMin");
    expect(render(plugin(), code, true)).not.toBe(code);
  });

  it("lets a chunk without modules imported on demand through unchanged", () => {
    const code = chunk("__esmLazy");
    expect(render(plugin(), code, false)).toBe(code);
  });
});
