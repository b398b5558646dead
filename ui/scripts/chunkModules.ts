// How the bundler lays out the page's one chunk before the minifier: each module's part
// starts with a "// <path>" line, and a module that something evaluates on demand is
// wrapped in an initializer, `var init_x = __esmMin((() => { ... }))`, that its importers
// call before they use it. The build steps that reshape the chunk read it through these.
import { relative } from "node:path";
import { parseAst } from "rolldown/parseAst";
import type { Plugin } from "vite";

export type Node = { type: string; start: number; end: number; [key: string]: unknown };

export interface Initializer {
  name: string;
  call: Node;
  body: Node;
  statement: Node;
}

export interface Part {
  path: string;
  statements: Node[];
}

export function parseChunk(code: string): Node[] {
  return parseAst(code).body as unknown as Node[];
}

function unwrap(node: Node | undefined): Node | undefined {
  while (node?.type === "ParenthesizedExpression") node = node.expression as Node;
  return node;
}

// `init_x = __esmMin((() => { ... }))` among a statement's declarators.
export function initializers(statement: Node): Initializer[] {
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
    found.push({ name: id.name!, call: call!, body, statement });
  }
  return found;
}

// Not every module's part has its line: one whose first declaration joins the previous
// statement has none, and its statements count as the previous module's.
export function parts(code: string, body: Node[]): Part[] {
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
export function isInitializerOf(name: string, path: string): boolean {
  const file = path.slice(path.lastIndexOf("/") + 1).replace(/\.[^.]*$/, "");
  const expected = "init_" + file.replace(/[^A-Za-z0-9_$]/g, "_");
  return name === expected || (name.startsWith(expected + "$") && /^\d+$/.test(name.slice(expected.length + 1)));
}

// A part's own initializer, when it has exactly one and it is the named module's.
export function ownInitializer(part: Part): Initializer | undefined {
  const inits = part.statements.flatMap(initializers);
  return inits.length === 1 && isInitializerOf(inits[0].name, part.path) ? inits[0] : undefined;
}

export interface Edit {
  at: number;
  end: number;
  text: string;
}

export function applyEdits(code: string, edits: Edit[]): string {
  const sorted = [...edits].sort((a, b) => a.at - b.at || a.end - b.end);
  const pieces: string[] = [];
  let from = 0;
  for (const edit of sorted) {
    pieces.push(code.slice(from, edit.at), edit.text);
    from = edit.end;
  }
  pieces.push(code.slice(from));
  return pieces.join("");
}

// The steps know initializers only by the bundler's private name for their wrapper: were it
// renamed, they would find none, change nothing, and the build would still succeed. A module
// imported on demand is always wrapped, so finding none beside such modules stops the build.
function requireInitializers(step: string, code: string, onDemand: string[]): void {
  if (!onDemand.length || parseChunk(code).some((s) => initializers(s).length)) return;
  throw new Error(
    `${step}: ${onDemand.length} modules are imported on demand (${onDemand.join(", ")}), ` +
      "but the chunk has no module initializer (`var init_x = __esmMin(...)`); the bundler's layout has changed",
  );
}

// A build step that reshapes the chunk before the minifier, while it still names its modules.
export function chunkStep(name: string, transform: (code: string) => string): Plugin {
  return {
    name,
    apply: "build",
    renderChunk(code, chunk) {
      const onDemand = chunk.moduleIds.filter((id) => this.getModuleInfo(id)?.dynamicImporters.length).map((id) => relative(process.cwd(), id));
      requireInitializers(name, code, onDemand);
      return { code: transform(code), map: null };
    },
  };
}
