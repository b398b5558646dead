// Builds the page, then runs the unit tests and the browser journeys in one Vitest run
// that writes a single JUnit file to $VENDELO_JUNIT.
import { spawnSync } from "node:child_process";

const run = (cmd, args) => spawnSync(cmd, args, { stdio: "inherit", env: process.env }).status ?? 1;

if (run("npm", ["run", "--silent", "build"]) !== 0) {
  console.error("test:ci: the page did not build");
  process.exit(1);
}
const reporters = ["--reporter=default"];
if (process.env.VENDELO_JUNIT) reporters.push("--reporter=junit", `--outputFile.junit=${process.env.VENDELO_JUNIT}`);
process.exit(run(process.execPath, ["node_modules/vitest/vitest.mjs", "run", ...reporters]));
