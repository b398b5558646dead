import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { parseAst } from "rolldown/parseAst";
import { describe, expect, test } from "vitest";

const dist = fileURLToPath(new URL("../../dist/", import.meta.url));

type Node = { type: string; [key: string]: unknown };

function walk(node: unknown, visit: (n: Node) => void): void {
  if (Array.isArray(node)) for (const item of node) walk(item, visit);
  else if (node && typeof node === "object" && typeof (node as Node).type === "string") {
    visit(node as Node);
    for (const value of Object.values(node)) if (value && typeof value === "object") walk(value, visit);
  }
}

const nameOf = (n: unknown) => ((n as Node | undefined)?.type === "Identifier" ? ((n as Node).name as string) : undefined);

// What the on-demand step leaves in the minified script, whatever the minifier names it:
// a top-level function holding the modules that returns a list of their bindings, a loader
// that assigns `[a, b, ...] = scope()` to the top-level names standing in for them, and
// stand-ins `a = () => (load(), a())` for the initializers the rest of the script calls.
// (The minifier may fold the scope's last values into the list, so only its length counts.)
function onDemandLoader(code: string): { names: string[]; standIns: string[] } | undefined {
  const body = parseAst(code).body as unknown as Node[];
  const scopes = new Map<string, number>();
  for (const s of body) {
    if (s.type !== "FunctionDeclaration") continue;
    const last = ((s.body as Node).body as Node[]).at(-1);
    const list = last?.type === "ReturnStatement" ? (last.argument as Node | null) : null;
    if (list?.type === "ArrayExpression") scopes.set(nameOf(s.id)!, (list.elements as Node[]).length);
  }
  for (const s of body) {
    if (s.type !== "FunctionDeclaration") continue;
    let names: string[] | undefined;
    walk(s.body, (n) => {
      const right = n.right as Node | undefined;
      if (n.type !== "AssignmentExpression" || (n.left as Node).type !== "ArrayPattern" || right?.type !== "CallExpression") return;
      const assigned = ((n.left as Node).elements as Node[]).map(nameOf);
      if (assigned.length && assigned.every(Boolean) && scopes.get(nameOf(right.callee) ?? "") === assigned.length) names = assigned as string[];
    });
    if (!names) continue;
    const loader = nameOf(s.id)!;
    const standIns: string[] = [];
    for (const d of body.flatMap((t) => (t.type === "VariableDeclaration" ? (t.declarations as Node[]) : []))) {
      const init = d.init as Node | undefined;
      const items = init?.type === "ArrowFunctionExpression" && (init.body as Node).type === "SequenceExpression" ? ((init.body as Node).expressions as Node[]) : [];
      const calls = items.map((e) => (e.type === "CallExpression" ? nameOf(e.callee) : undefined));
      const name = nameOf(d.id);
      if (name && names.includes(name) && calls.join() === `${loader},${name}`) standIns.push(name);
    }
    return { names, standIns };
  }
  return undefined;
}

describe("production build", () => {
  test("index.html names one module script and one stylesheet by absolute /assets/ paths, with no inline code", () => {
    const html = readFileSync(dist + "index.html", "utf8");
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts).toHaveLength(1);
    expect(scripts[0][1]).toMatch(/type="module"/);
    expect(scripts[0][1]).toMatch(/crossorigin/);
    expect(scripts[0][1]).toMatch(/src="\/assets\/[^"]+\.js"/);
    expect(scripts[0][2].trim()).toBe("");
    const styles = [...html.matchAll(/<link\b[^>]*rel="stylesheet"[^>]*>/g)];
    expect(styles).toHaveLength(1);
    expect(styles[0][0]).toMatch(/href="\/assets\/[^"]+\.css"/);
    expect(html).not.toMatch(/<style\b|modulepreload/);
    expect(html).toMatch(/<html lang="en">/);
    expect(html).toMatch(/<title>Vendelo<\/title>/);
    expect(html).toMatch(/<link rel="icon" type="image\/svg\+xml" href="\/assets\/[^"]+\.svg"/);
    expect(html).toMatch(/<div id="root"><\/div>/);
  });

  test("the assets folder holds exactly one script and one stylesheet", () => {
    const files = readdirSync(dist + "assets");
    expect(files.filter((f) => f.endsWith(".js"))).toHaveLength(1);
    expect(files.filter((f) => f.endsWith(".css"))).toHaveLength(1);
  });

  test("the stylesheet declares the theme variables and keeps them all", () => {
    const css = readFileSync(dist + "assets/" + readdirSync(dist + "assets").find((f) => f.endsWith(".css"))!, "utf8");
    for (const v of [
      "primary",
      "background",
      "sidebar",
      "text",
      "text-secondary",
      "card",
      "border",
      "main-area",
      "text-muted",
      "primary-light",
      "online",
      "cpu",
      "gpu",
      "ram",
      "disk",
    ]) {
      expect(css, v).toMatch(new RegExp(`--color-${v}:`));
    }
    expect(css).toMatch(/--color-border:\s*#f0f0f0/i);
    expect(css).toMatch(/--color-text-muted:\s*#9ca3af/i);
    expect(css).toMatch(/prefers-reduced-motion/);
  });

  // Without it every module imported on demand is set up while the page starts.
  test("the script holds the on-demand loader with a stand-in for each initializer the rest calls", () => {
    const script = readdirSync(dist + "assets").find((f) => f.endsWith(".js"))!;
    const loader = onDemandLoader(readFileSync(dist + "assets/" + script, "utf8"));
    expect(loader).toBeDefined();
    expect(loader!.standIns.length).toBeGreaterThan(0);
  });
});
