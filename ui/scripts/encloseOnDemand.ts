// The modules that only dialogs, the Store and the installer page use are wrapped in
// initializers, but the bundler declares all their variables, functions and export objects
// at the script's top level: the engine sets up every one of them when the page starts,
// and builds each export object then. Here the parts of those modules move into one
// function, run the first time one of their initializers is called; the top level keeps,
// for each initializer and export object that the rest of the script names, a variable
// that stands in for it until then.
//
// A part moves only when nothing else could notice: its top level only declares, none of
// its initializers runs while the script starts, and the rest of the script names its
// bindings only by calling an initializer (the stand-in loads the function first) or by
// reading an export object right after calling its initializer.
import { applyEdits, chunkStep, type Edit, initializers, type Node, parseChunk, type Part, parts } from "./chunkModules";
import { type Reference, topLevelReferences } from "./topLevelReferences";

const LOADED = "__onDemandLoaded";
const LOAD = "__loadOnDemand";
const SCOPE = "__onDemand";

function nameOf(node: unknown): string | undefined {
  const n = node as (Node & { name?: string }) | undefined;
  return n?.type === "Identifier" ? n.name : undefined;
}

function isCallOf(node: unknown, names: Iterable<string>): boolean {
  const n = node as Node | undefined;
  const callee = n?.type === "CallExpression" ? nameOf(n.callee) : undefined;
  return callee !== undefined && new Set(names).has(callee);
}

// Declarations only: functions, and variables that are plain, initializers or export objects.
function onlyDeclares(part: Part): boolean {
  return part.statements.every(
    (s) =>
      s.type === "FunctionDeclaration" ||
      (s.type === "VariableDeclaration" && s.kind === "var" && (s.declarations as Node[]).every((d) => nameOf(d.id) && (!d.init || isCallOf(d.init, ["__esmMin", "__exportAll"])))),
  );
}

function declaredNames(part: Part): string[] {
  return part.statements.flatMap((s) => (s.type === "FunctionDeclaration" ? [nameOf(s.id)!] : (s.declarations as Node[]).map((d) => nameOf(d.id)!)));
}

function exportObjects(part: Part): Set<string> {
  const names = part.statements.flatMap((s) =>
    s.type === "VariableDeclaration" ? (s.declarations as Node[]).filter((d) => isCallOf(d.init, ["__exportAll"])).map((d) => nameOf(d.id)!) : [],
  );
  return new Set(names);
}

// Initializers called while the script starts: from its top level, not from inside a
// function, and from the initializers those calls run.
function calledAtStart(body: Node[], bodies: Map<string, Node[]>): Set<string> {
  const todo: string[] = [];
  const collect = (statements: Node[]) => {
    for (const ref of topLevelReferences(statements.filter((s) => s.type !== "FunctionDeclaration")))
      if (!ref.inFunction && ref.key === "callee" && ref.parent.type === "CallExpression" && bodies.has(ref.node.name)) todo.push(ref.node.name);
  };
  collect(body.filter((s) => !initializers(s).length));
  const found = new Set<string>();
  while (todo.length) {
    const name = todo.pop()!;
    if (found.has(name)) continue;
    found.add(name);
    collect(bodies.get(name)!);
  }
  return found;
}

// The part's names that the rest of the script uses, all of them in ways a stand-in
// covers; undefined when one is used otherwise and the part must stay.
function initializerNames(part: Part): Set<string> {
  return new Set(part.statements.flatMap(initializers).map((i) => i.name));
}

function standIns(part: Part, outside: Map<string, Reference[]>, sequenceOf: Map<Node, Node>): string[] | undefined {
  const inits = initializerNames(part);
  const exports = exportObjects(part);
  const needed: string[] = [];
  for (const name of declaredNames(part)) {
    const uses = outside.get(name);
    if (!uses) continue;
    for (const { node, parent, key } of uses) {
      const called = inits.has(name) && parent.type === "CallExpression" && key === "callee";
      // `(init_x(), x_exports)`: the object is read once its initializer has run.
      const items = sequenceOf.get(node)?.expressions as Node[] | undefined;
      const at = items ? items.indexOf(node) : -1;
      const readAfterInit = exports.has(name) && at > 0 && isCallOf(items![at - 1], inits);
      if (!called && !readAfterInit) return undefined;
    }
    needed.push(name);
  }
  return needed;
}

export function encloseOnDemand(code: string): string {
  const body = parseChunk(code);
  const bodies = new Map<string, Node[]>();
  for (const s of body) for (const init of initializers(s)) bodies.set(init.name, init.body.body as Node[]);
  const atStart = calledAtStart(body, bodies);
  let moving = parts(code, body).filter((part) => {
    const inits = part.statements.flatMap(initializers);
    return inits.length > 0 && inits.every((i) => !atStart.has(i.name)) && onlyDeclares(part);
  });

  // Parts that stay can name parts that move: drop those until every use is covered.
  for (;;) {
    const inside = new Set(moving.flatMap((p) => p.statements));
    const refs = topLevelReferences(body.filter((s) => !inside.has(s)));
    const outside = new Map<string, Reference[]>();
    const sequenceOf = new Map<Node, Node>();
    for (const ref of refs) {
      const uses = outside.get(ref.node.name);
      if (uses) uses.push(ref);
      else outside.set(ref.node.name, [ref]);
      if (ref.parent.type === "SequenceExpression") sequenceOf.set(ref.node, ref.parent);
    }
    const names = new Map(moving.map((p) => [p, standIns(p, outside, sequenceOf)]));
    const kept = moving.filter((p) => names.get(p));
    if (kept.length === moving.length) return moving.length ? enclose(code, body[0].start, moving, names as Map<Part, string[]>) : code;
    moving = kept;
  }
}

function enclose(code: string, first: number, moving: Part[], names: Map<Part, string[]>): string {
  const edits: Edit[] = [];
  const all: string[] = [];
  const declarations: string[] = [];
  let moved = "";
  for (const part of moving) {
    for (const s of part.statements) {
      moved += code.slice(s.start, s.end) + "\n";
      edits.push({ at: s.start, end: s.end, text: "" });
    }
    const needed = names.get(part)!;
    if (!needed.length) continue;
    all.push(...needed);
    const inits = initializerNames(part);
    declarations.push(...needed.map((n) => (inits.has(n) ? `${n} = () => (${LOAD}(), ${n}())` : n)));
  }
  // All before the script's first statement: one set later, where its part was, would undo
  // a load that code before it had already made.
  if (declarations.length) edits.push({ at: first, end: first, text: `var ${declarations.join(", ")};\n` });
  const list = all.join(", ");
  // Declared without a value: a stand-in called before this line runs must not be undone by it.
  const functions =
    `\nvar ${LOADED};\n` +
    `function ${LOAD}() {\n\tif (${LOADED}) return;\n\t[${list}] = ${SCOPE}();\n\t${LOADED} = true;\n}\n` +
    `function ${SCOPE}() {\n${moved}return [${list}];\n}\n`;
  edits.push({ at: code.length, end: code.length, text: functions });
  return applyEdits(code, edits);
}

export const encloseOnDemandPlugin = () => chunkStep("vendelo-enclose-on-demand", encloseOnDemand);
