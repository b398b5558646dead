import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";

const dist = fileURLToPath(new URL("../../dist/", import.meta.url));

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
    for (const v of ["primary", "background", "sidebar", "text", "text-secondary", "card", "border", "main-area", "text-muted", "primary-light", "online", "cpu", "gpu", "ram", "disk"]) {
      expect(css, v).toMatch(new RegExp(`--color-${v}:`));
    }
    expect(css).toMatch(/--color-border:\s*#f0f0f0/i);
    expect(css).toMatch(/--color-text-muted:\s*#9ca3af/i);
    expect(css).toMatch(/prefers-reduced-motion/);
  });
});
