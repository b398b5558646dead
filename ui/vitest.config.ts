import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { iconFontPlugin } from "./scripts/iconFont";

// Two projects in one run: pure logic and components in jsdom, and browser journeys
// that drive Chromium against the production build from a node environment.
export default defineConfig({
  plugins: [react(), iconFontPlugin()],
  test: {
    projects: [
      {
        extends: true,
        // A first render can take a second on a loaded machine; the 5 s default is too close.
        test: { name: "unit", environment: "jsdom", include: ["tests/unit/**/*.test.{ts,tsx}"], setupFiles: ["tests/unit/support/dialogMotion.ts"], testTimeout: 30000, sequence: { groupOrder: 0 } },
      },
      {
        extends: true,
        test: {
          name: "journeys",
          environment: "node",
          include: ["tests/e2e/**/*.test.ts"],
          // Limits that only a real hang reaches, even with Chromium on a loaded 2-core machine:
          // a journey takes seconds there, and expect.poll would otherwise give up after one.
          testTimeout: 120000,
          hookTimeout: 120000,
          expect: { poll: { timeout: 30000 } },
          fileParallelism: true,
          maxWorkers: 3,
          sequence: { groupOrder: 1 },
        },
      },
    ],
  },
});
