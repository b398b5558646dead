// Library view at scale, in Chromium with the stand-in bridge against the production build:
// the time from the library's answer to the first painted grid for 200 and for 20,000 items
// (target: at most 3x), and frame times while the grid scrolls (target: 95th percentile
// under 50 ms). Prints its figures and one target line each; a bench never fails on a time.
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

/** One line that make bench counts: "target held: ..." or "target MISSED: ...". */
function reportTarget(held: boolean, what: string) {
  console.log(`target ${held ? "held" : "MISSED"}: ${what}`);
}

test("library view at 200 and 20,000 items", async () => {
  const small: number[] = [];
  const large: number[] = [];
  const smallFrames: number[] = [];
  const frames: number[] = [];
  // The first page a browser opens pays for its warm-up; that one is not counted. Then the two
  // sizes take turns (200 first, then 20,000 first, ...) so neither gains from going second.
  await measure(200);
  for (let run = 0; run < RUNS; run++) {
    for (const n of run % 2 === 0 ? [200, 20000] : [20000, 200]) {
      const got = await measure(n);
      (n === 200 ? small : large).push(got.first);
      (n === 200 ? smallFrames : frames).push(...got.frames);
    }
  }
  const ratio = median(large) / median(small);
  const p95 = percentile(frames, 95);
  console.log(`first painted grid, each run, ms: 200 items ${small.map((t) => t.toFixed(1)).join(" ")}; 20,000 items ${large.map((t) => t.toFixed(1)).join(" ")}`);
  console.log(`scrolling 200 items (for comparison): median ${median(smallFrames).toFixed(1)} ms, 95th percentile ${percentile(smallFrames, 95).toFixed(1)} ms`);
  reportTarget(
    ratio <= 3,
    `page in Chromium, first painted grid, median of ${RUNS} taking turns: 20,000 items ${median(large).toFixed(1)} ms against 200 items ${median(small).toFixed(1)} ms, ${ratio.toFixed(2)}x (limit <= 3x)`,
  );
  reportTarget(
    p95 < 50,
    `page in Chromium, scrolling 20,000 items: ${frames.length} frames, median ${median(frames).toFixed(1)} ms, 95th percentile ${p95.toFixed(1)} ms (limit < 50 ms)`,
  );
});
