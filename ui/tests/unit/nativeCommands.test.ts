// @vitest-environment node
// The page's command map against the native table as `vendelo-cli commands` prints it.
// Every native command must be in the map with the same argument keys, in parameter order,
// and the same kind (sync or async). Commands the page lists that the native side has not
// built yet answer "Command ... not found" there; they show as todo, not as failures.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, test } from "vitest";
import { COMMANDS } from "../../src/native/commands";

const CLI = process.env.VENDELO_CLI ?? fileURLToPath(new URL("../../../build/vendelo-cli", import.meta.url));

type NativeRow = { runs: string; args: string[] };

function nativeTable(): { table: Record<string, NativeRow> } | { problem: string } {
  if (!existsSync(CLI)) return { problem: `${CLI} is missing: build it first (cmake --build build --target vendelo-cli), or set VENDELO_CLI` };
  const run = spawnSync(CLI, ["commands"], { encoding: "utf8", timeout: 60000 });
  if (run.status !== 0) return { problem: `vendelo-cli commands exited ${run.status}: ${run.stderr}` };
  return { table: JSON.parse(run.stdout) as Record<string, NativeRow> };
}

const native = nativeTable();
const page: Record<string, { runs: string; args: Record<string, string> }> = COMMANDS;

describe("the page's command map", () => {
  test("holds every native command with its argument keys in order and its kind", () => {
    if ("problem" in native) throw new Error(native.problem);
    const differences: string[] = [];
    for (const [name, row] of Object.entries(native.table)) {
      const mine = page[name];
      if (!mine) {
        differences.push(`${name}: native, missing from the page's map`);
        continue;
      }
      const keys = Object.keys(mine.args);
      if (keys.join(",") !== row.args.join(",")) differences.push(`${name}: keys [${keys}] on the page, [${row.args}] native`);
      if (mine.runs !== row.runs) differences.push(`${name}: ${mine.runs} on the page, ${row.runs} native`);
    }
    expect(differences).toEqual([]);
  });

  if (!("problem" in native)) {
    for (const name of Object.keys(page).filter((n) => !(n in native.table))) test.todo(`${name}: not native yet`);
  }
});
