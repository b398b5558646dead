// The build is one script, so the modules that only dialogs, the Store and the installer
// page use are wrapped in initializers that run when first wanted; but their function
// declarations stay at the script's top level, and the engine creates all of them before
// the script's first statement runs. Assigned at the start of their module's initializer
// instead, they cost nothing until the module is wanted: the page's first call comes about
// 35 ms sooner (ten starts of each build, taking turns). Every importer calls the
// initializer before it uses the module, and assigning first keeps the functions defined
// for the modules of an import cycle too.
import { applyEdits, chunkStep, type Edit, ownInitializer, parseChunk, parts } from "./chunkModules";

// A part is changed only when its one initializer is the named module's own, and only the
// functions before it move: the initializer closes its module's part, so no function moves
// into another module's initializer.
export function deferFunctions(code: string): string {
  const edits: Edit[] = [];
  for (const part of parts(code, parseChunk(code))) {
    const init = ownInitializer(part);
    if (!init) continue;
    const functions = part.statements.filter((s) => s.type === "FunctionDeclaration" && s.id && s.end <= init.statement.start);
    if (!functions.length) continue;
    let assignments = "";
    for (const fn of functions) {
      const name = (fn.id as { name: string }).name;
      edits.push({ at: fn.start, end: fn.end, text: `var ${name};` });
      assignments += `${name} = ${code.slice(fn.start, fn.end)};\n`;
    }
    edits.push({ at: init.body.start + 1, end: init.body.start + 1, text: "\n" + assignments });
  }
  return applyEdits(code, edits);
}

export const deferFunctionsPlugin = () => chunkStep("vendelo-defer-functions", deferFunctions);
