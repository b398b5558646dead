// Which identifiers in a module's statements may name its top-level bindings: every
// reference that no enclosing function, block, catch clause or class declares. Unsure
// cases count as references, so a caller that moves bindings away errs on keeping them.
import type { Node } from "./chunkModules";

export interface Reference {
  node: Node & { name: string };
  parent: Node;
  key: string;
  // Inside a function, so not run where the statement runs.
  inFunction: boolean;
}

type Scope = Set<string>;

function isFunction(node: Node): boolean {
  return node.type === "FunctionDeclaration" || node.type === "FunctionExpression" || node.type === "ArrowFunctionExpression";
}

// The names a binding pattern declares.
export function boundNames(pattern: unknown, into: Scope = new Set()): Scope {
  const p = pattern as Node | null | undefined;
  if (!p) return into;
  switch (p.type) {
    case "Identifier":
      into.add(p.name as string);
      break;
    case "ObjectPattern":
      for (const property of p.properties as Node[]) boundNames(property.type === "RestElement" ? property.argument : property.value, into);
      break;
    case "ArrayPattern":
      for (const element of p.elements as Node[]) boundNames(element, into);
      break;
    case "AssignmentPattern":
      boundNames(p.left, into);
      break;
    case "RestElement":
      boundNames(p.argument, into);
      break;
  }
  return into;
}

function children(node: Node): [string, unknown][] {
  return Object.entries(node).filter(([k]) => k !== "type" && k !== "start" && k !== "end");
}

// `var` names anywhere in a function's body, not in the functions inside it.
function varNames(node: unknown, into: Scope): Scope {
  if (Array.isArray(node)) {
    for (const child of node) varNames(child, into);
    return into;
  }
  const n = node as Node | null;
  if (!n || typeof n !== "object" || typeof n.type !== "string" || isFunction(n)) return into;
  if (n.type === "VariableDeclaration" && n.kind === "var") for (const d of n.declarations as Node[]) boundNames(d.id, into);
  for (const [, child] of children(n)) varNames(child, into);
  return into;
}

// The block-scoped names a list of statements declares.
function lexicalNames(statements: Node[], into: Scope): void {
  for (const s of statements) {
    if (s.type === "VariableDeclaration" && s.kind !== "var") for (const d of s.declarations as Node[]) boundNames(d.id, into);
    else if ((s.type === "FunctionDeclaration" || s.type === "ClassDeclaration") && s.id) into.add((s.id as Node).name as string);
  }
}

// The scope a node opens, if it opens one.
function scopeOf(node: Node): Scope | undefined {
  if (isFunction(node)) {
    // The body's own names come with the body: a parameter's default cannot see them.
    const scope: Scope = new Set();
    if (node.type === "FunctionExpression" && node.id) scope.add((node.id as Node).name as string);
    for (const param of node.params as Node[]) boundNames(param, scope);
    return scope;
  }
  switch (node.type) {
    case "BlockStatement":
    case "StaticBlock": {
      const scope: Scope = new Set();
      lexicalNames(node.body as Node[], scope);
      return scope;
    }
    case "SwitchStatement": {
      const scope: Scope = new Set();
      for (const c of node.cases as Node[]) lexicalNames(c.consequent as Node[], scope);
      return scope;
    }
    case "ForStatement":
    case "ForInStatement":
    case "ForOfStatement": {
      const head = (node.type === "ForStatement" ? node.init : node.left) as Node | null;
      const scope: Scope = new Set();
      if (head?.type === "VariableDeclaration" && head.kind !== "var") for (const d of head.declarations as Node[]) boundNames(d.id, scope);
      return scope;
    }
    case "CatchClause":
      return boundNames(node.param);
    case "ClassExpression":
    case "ClassDeclaration":
      return node.id ? new Set([(node.id as Node).name as string]) : undefined;
  }
  return undefined;
}

// An identifier that names a binding, not a property, a label or a meta property.
function isReference(parent: Node, key: string): boolean {
  switch (parent.type) {
    case "MemberExpression":
      return key !== "property" || (parent.computed as boolean);
    case "Property":
      return key !== "key" || (parent.computed as boolean) || (parent.shorthand as boolean);
    case "MethodDefinition":
    case "PropertyDefinition":
    case "AccessorProperty":
      return key !== "key" || (parent.computed as boolean);
    case "LabeledStatement":
    case "BreakStatement":
    case "ContinueStatement":
    case "MetaProperty":
      return false;
    default:
      return true;
  }
}

export function topLevelReferences(statements: Node[]): Reference[] {
  const found: Reference[] = [];
  const scopes: Scope[] = [];
  let functions = 0;
  const visit = (node: unknown, parent: Node, key: string): void => {
    if (Array.isArray(node)) {
      for (const child of node) visit(child, parent, key);
      return;
    }
    const n = node as Node | null;
    if (!n || typeof n !== "object" || typeof n.type !== "string") return;
    if (n.type === "Identifier") {
      const name = n.name as string;
      if (isReference(parent, key) && !scopes.some((s) => s.has(name))) found.push({ node: n as Reference["node"], parent, key, inFunction: functions > 0 });
      return;
    }
    const scope = scopeOf(n);
    if (scope) scopes.push(scope);
    if (isFunction(n)) functions++;
    for (const [k, child] of children(n)) {
      const body = isFunction(n) && k === "body" && (child as Node).type === "BlockStatement" ? varNames((child as Node).body, new Set()) : undefined;
      if (body) scopes.push(body);
      visit(child, n, k);
      if (body) scopes.pop();
    }
    if (isFunction(n)) functions--;
    if (scope) scopes.pop();
  };
  for (const s of statements) visit(s, { type: "Program", start: 0, end: 0 }, "body");
  return found;
}
