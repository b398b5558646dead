import { defineConfig } from "vitest/config";

// The page's benchmarks (make bench): they measure and print, they never fail on a time.
export default defineConfig({
  test: {
    name: "bench",
    environment: "node",
    include: ["bench/**/*.bench.test.ts"],
    testTimeout: 600000,
    hookTimeout: 120000,
  },
});
