// The build is one script, so the modules that only dialogs, the Store and the installer
// page use are wrapped in initializers that run when first wanted; but their function
// declarations stay at the script's top level, and the engine creates all of them before
// the script's first statement runs. Assigned at the start of their module's initializer
// instead, they cost nothing until the module is wanted: the page's first call comes about
// 35 ms sooner (ten starts of each build, taking turns). Every importer calls the
// initializer before it uses the module, and assigning first keeps the functions defined
// for the modules of an import cycle too.
import type { Plugin } from "vite";
import { parseAst } from "rolldown/parseAst";

type Node = { type: string; start: number; end: number; [key: string]: unknown };

interface Initializer {
  name: string;
  body: Node;
  statement: Node;
}

function unwrap(node: Node | undefined): Node | undefined {
  while (node?.type === "ParenthesizedExpression") node = node.expression as Node;
  return node;
}

// `init_x = __esmMin((() => { ... }))` among a statement's declarators.
function initializers(statement: Node): Initializer[] {
  if (statement.type !== "VariableDeclaration") return [];
  const found: Initializer[] = [];
  for (const declarator of statement.declarations as Node[]) {
    const call = unwrap(declarator.init as Node | undefined);
    const callee = call?.type === "CallExpression" ? (call.callee as Node & { name?: string }) : undefined;
    if (callee?.type !== "Identifier" || callee.name !== "__esmMin") continue;
    const fn = unwrap((call!.arguments as Node[])[0]);
    const body = fn?.type === "ArrowFunctionExpression" ? (fn.body as Node) : undefined;
    const id = declarator.id as Node & { name?: string };
    // An empty initializer's calls are marked pure, and the minifier drops them.
    if (body?.type !== "BlockStatement" || (body.body as Node[]).length === 0 || id.type !== "Identifier") continue;
    found.push({ name: id.name!, body, statement });
  }
  return found;
}

// The bundler starts a module's part of the unminified chunk with a "// <path>" line, but
// not every module's: one whose first declaration joins the previous statement has none.
function parts(code: string, body: Node[]): { path: string; statements: Node[] }[] {
  const found: { path: string; at: number; statements: Node[] }[] = [];
  let next = 0;
  for (const marker of code.matchAll(/^\/\/ (\S+)$/gm)) {
    const at = marker.index;
    while (next < body.length && body[next].end <= at) next++;
    if (next < body.length && body[next].start < at) continue; // a comment inside a statement
    found.push({ path: marker[1], at, statements: [] });
  }
  let part = -1;
  for (const statement of body) {
    while (part + 1 < found.length && found[part + 1].at <= statement.start) part++;
    if (part >= 0) found[part].statements.push(statement);
  }
  return found;
}

// The name the bundler gives the initializer of the module at `path` ("init_ScanDialog",
// or "init_ScanDialog$1" beside another of that name).
function isInitializerOf(name: string, path: string): boolean {
  const file = path.slice(path.lastIndexOf("/") + 1).replace(/\.[^.]*$/, "");
  const expected = "init_" + file.replace(/[^A-Za-z0-9_$]/g, "_");
  return name === expected || (name.startsWith(expected + "$") && /^\d+$/.test(name.slice(expected.length + 1)));
}

// A part is changed only when its one initializer is the named module's own, and only the
// functions before it move: the initializer closes its module's part, so no function moves
// into another module's initializer.
export function deferFunctions(code: string): string {
  const body = parseAst(code).body as unknown as Node[];
  const edits: { at: number; end: number; text: string }[] = [];
  for (const { path, statements } of parts(code, body)) {
    const inits = statements.flatMap(initializers);
    if (inits.length !== 1 || !isInitializerOf(inits[0].name, path)) continue;
    const init = inits[0];
    const functions = statements.filter((s) => s.type === "FunctionDeclaration" && s.id && s.end <= init.statement.start);
    if (!functions.length) continue;
    let assignments = "";
    for (const fn of functions) {
      const name = (fn.id as { name: string }).name;
      edits.push({ at: fn.start, end: fn.end, text: `var ${name};` });
      assignments += `${name} = ${code.slice(fn.start, fn.end)};\n`;
    }
    edits.push({ at: init.body.start + 1, end: init.body.start + 1, text: "\n" + assignments });
  }
  edits.sort((a, b) => a.at - b.at);
  const pieces: string[] = [];
  let from = 0;
  for (const edit of edits) {
    pieces.push(code.slice(from, edit.at), edit.text);
    from = edit.end;
  }
  pieces.push(code.slice(from));
  return pieces.join("");
}

export function deferFunctionsPlugin(): Plugin {
  return {
    name: "vendelo-defer-functions",
    apply: "build",
    // Before the minifier, while the chunk still names its modules.
    renderChunk: (code) => ({ code: deferFunctions(code), map: null }),
  };
}
