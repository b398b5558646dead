#!/usr/bin/env bash
# Library view at scale in Chromium: first painted grid for 200 and 20,000 items, and frame
# times while 20,000 items scroll. Prints figures against the targets; runs VENDELO_BENCH_RUNS times (5).
set -euo pipefail
cd "@UI_DIR@"
npm run --silent build >/dev/null
exec node node_modules/vitest/vitest.mjs run --config vitest.bench.config.ts --reporter=dot
