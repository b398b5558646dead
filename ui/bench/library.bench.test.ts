// Library view at scale, in Chromium with the stand-in bridge against the production build:
// the time from the library's answer to the first painted grid for 200 and for 20,000 items
// (target: at most 3x), and frame times while the grid scrolls (target: 95th percentile
// under 50 ms). Prints its figures; a bench never fails on a time.
import { test } from "vitest";
import type { Page } from "playwright-core";
import { finish, openPage, useBrowserHarness } from "../tests/e2e/support/harness";
import { libItem, library } from "../tests/e2e/support/library";

const harness = useBrowserHarness();
const RUNS = Number(process.env.VENDELO_BENCH_RUNS ?? "5");

function items(n: number) {
  return Array.from({ length: n }, (_, i) => libItem("item" + i, "Item " + i, i % 4 === 0 ? "APP" : "GAME", { lastLaunched: i }));
}

/** Milliseconds from handing over the library to the frame after the first card is in the all grid. */
async function firstGrid(page: Page, lib: unknown): Promise<number> {
  return page.evaluate(
    (value) =>
      new Promise<number>((done) => {
        const fake = (window as unknown as { __fake: { settle: (c: string, a: unknown) => void } }).__fake;
        const start = performance.now();
        fake.settle("get_library", { value });
        const look = () => {
          if (document.querySelector("[data-grid-key=all_all] [data-testid=sortable-card]")) requestAnimationFrame(() => done(performance.now() - start));
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }),
    lib,
  );
}

/** Frame intervals while the library area scrolls by a fixed step every frame. */
async function scrollFrames(page: Page, frames: number, step: number): Promise<number[]> {
  return page.evaluate(
    ([frames, step]) =>
      new Promise<number[]>((done) => {
        const area = document.querySelector("[data-testid=library-view]")!;
        const gaps: number[] = [];
        let last = performance.now();
        const tick = (now: number) => {
          gaps.push(now - last);
          last = now;
          area.scrollBy(0, step);
          if (gaps.length < frames) requestAnimationFrame(tick);
          else done(gaps.slice(1));
        };
        requestAnimationFrame(tick);
      }),
    [frames, step],
  );
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs: number[], p: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];

async function measure(n: number): Promise<{ first: number; frames: number[] }> {
  const o = await openPage(harness.browser, harness.url, {
    answers: { get_library: { pending: true }, refresh_catalog: { pending: true }, extract_exe_icon: { error: "not a program" } },
    viewport: { width: 1280, height: 800 },
  });
  await o.page.getByTestId("library-loading").waitFor();
  const first = await firstGrid(o.page, library(items(n)));
  // 120 pixels a frame: a fast fling, a new row of cards every two or three frames.
  const frames = await scrollFrames(o.page, 240, 120);
  await finish(o);
  return { first, frames };
}

test("library view at 200 and 20,000 items", async () => {
  const small: number[] = [];
  const large: number[] = [];
  const smallFrames: number[] = [];
  const frames: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const few = await measure(200);
    small.push(few.first);
    smallFrames.push(...few.frames);
    const big = await measure(20000);
    large.push(big.first);
    frames.push(...big.frames);
  }
  const ratio = median(large) / median(small);
  const p95 = percentile(frames, 95);
  console.log(`first painted grid, median of ${RUNS}: 200 items ${median(small).toFixed(1)} ms, 20,000 items ${median(large).toFixed(1)} ms`);
  console.log(`  ratio ${ratio.toFixed(2)}x (target at most 3x): ${ratio <= 3 ? "met" : "NOT met"}`);
  console.log(`scrolling 200 items (for comparison): median ${median(smallFrames).toFixed(1)} ms, 95th percentile ${percentile(smallFrames, 95).toFixed(1)} ms`);
  console.log(`scrolling 20,000 items: ${frames.length} frames, median ${median(frames).toFixed(1)} ms, 95th percentile ${p95.toFixed(1)} ms (target under 50 ms): ${p95 < 50 ? "met" : "NOT met"}`);
});
