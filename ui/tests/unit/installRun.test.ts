import { describe, expect, test } from "vitest";
import type { DownloadProgress, InstallProgress } from "../../src/installer/flowLogic";
import { needsDownload, runStep, startRun, type RunEvent, type RunState, type Stage } from "../../src/installer/installRun";
import { defaultManifest, manifestFromStoreItem } from "../../src/installer/manifest";

const shown = manifestFromStoreItem({ id: "g.rally", name: "Rally" });
const downloaded = { ...defaultManifest(), id: "g.rally", name: "Rally", executable: "rally" };
const half: DownloadProgress = { id: "g.rally", downloaded: 5, total: 10, pct: 0.5, done: false, error: null };
const step = (over: Partial<InstallProgress>): InstallProgress => ({ id: "g.rally", step: "extracting", pct: 0.4, message: "", done: false, error: null, ...over });

const replay = (events: RunEvent[], from: RunState = startRun("", shown)) => events.reduce(runStep, from);

describe("the install run", () => {
  test("a failed download ends on its text; Back returns to the options and the next Install downloads again", () => {
    const failed = replay([{ type: "download" }, { type: "downloadProgress", progress: half }, { type: "fail", text: "Download failed: 503" }]);
    expect(failed).toMatchObject({ stage: "error", error: "Download failed: 503", pkg: { path: "", manifest: shown } });
    const back = runStep(failed, { type: "back" });
    expect(back.stage).toBe("options");
    expect(needsDownload(back, true)).toBe(true);
    // The new download starts from nothing, not from the failed one's half.
    expect(runStep(back, { type: "download" })).toMatchObject({ stage: "downloading", download: null });
  });

  test("a failed install after a download retries with the downloaded package", () => {
    const failed = replay([
      { type: "download" },
      { type: "downloaded", path: "/tmp/rally.vdpkg", manifest: downloaded },
      { type: "install" },
      { type: "installProgress", progress: step({}) },
      { type: "installProgress", progress: step({ step: "error", error: "Disk full" }) },
    ]);
    expect(failed).toMatchObject({ stage: "error", error: "Disk full", pkg: { path: "/tmp/rally.vdpkg", manifest: downloaded } });
    const retry = runStep(runStep(failed, { type: "back" }), { type: "install" });
    expect(needsDownload(retry, true)).toBe(false);
    expect(retry).toMatchObject({ stage: "installing", progress: null });
  });

  test("a package from a file is never downloaded", () => {
    expect(needsDownload(startRun("/tmp/a.vdpkg", downloaded), false)).toBe(false);
    expect(needsDownload(startRun("", shown), false)).toBe(false);
  });

  // The install_vdpkg answer and the package's events can arrive in either order.
  const installs: [string, RunEvent[], Stage, string][] = [
    ["the answer ends the screen without a done event", [{ type: "installProgress", progress: step({}) }, { type: "installAnswered" }], "done", ""],
    ["a done event ends it before the answer", [{ type: "installProgress", progress: step({ step: "done", pct: 1, done: true }) }], "done", ""],
    [
      "an answer after an error event keeps the error",
      [{ type: "installProgress", progress: step({ error: "Incorrect password" }) }, { type: "installAnswered" }],
      "error",
      "Incorrect password",
    ],
    [
      "the command's failure text replaces the event's",
      [
        { type: "installProgress", progress: step({ error: "Incorrect password" }) },
        { type: "fail", text: "Wrong password for this package" },
      ],
      "error",
      "Wrong password for this package",
    ],
    ["an event after the run ended changes nothing", [{ type: "installAnswered" }, { type: "installProgress", progress: step({ error: "late" }) }], "done", ""],
    ["Back does nothing while it installs", [{ type: "back" }], "installing", ""],
  ];
  test.each(installs)("%s", (_name, events, stage, error) => {
    expect(replay([{ type: "install" }, ...events], startRun("/tmp/a.vdpkg", downloaded))).toMatchObject({ stage, error });
  });
});
