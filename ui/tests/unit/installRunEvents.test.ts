import { afterEach, describe, expect, test } from "vitest";
import { act, renderHook } from "@testing-library/react";
import type { DownloadProgress, InstallProgress } from "../../src/installer/flowLogic";
import { defaultManifest, manifestFromStoreItem } from "../../src/installer/manifest";
import { useInstallRun } from "../../src/installer/useInstallRun";
import type { StoreItem } from "../../src/store/storeItems";

// A bridge whose commands answer when the test says, and whose events the test sends.
function fakeBridge() {
  const handlers = new Map<string, Set<(p: unknown) => void>>();
  const pending = new Map<string, (value: unknown) => void>();
  window.vendelo = {
    invoke: (cmd: string) => new Promise((resolve) => pending.set(cmd, resolve)),
    listen: (event: string, handler: (p: unknown) => void) => {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return () => set.delete(handler);
    },
  } as unknown as typeof window.vendelo;
  return {
    emit: (event: string, payload: unknown) => act(() => handlers.get(event)?.forEach((h) => h(payload))),
    answer: async (cmd: string, value: unknown) => {
      await act(async () => {
        for (let i = 0; i < 20 && !pending.has(cmd); i++) await Promise.resolve();
        const resolve = pending.get(cmd);
        if (!resolve) throw new Error(cmd + " was not called");
        pending.delete(cmd);
        resolve(value);
      });
    },
    waitFor: async (cmd: string) => {
      await act(async () => {
        for (let i = 0; i < 20 && !pending.has(cmd); i++) await Promise.resolve();
      });
      expect(pending.has(cmd)).toBe(true);
    },
  };
}

afterEach(() => {
  delete window.vendelo;
});

const item = { id: "g.rally", name: "Rally", package: "packages/g.rally.vdpkg", sha256: "" } as unknown as StoreItem;
const own = { ...defaultManifest(), id: "g.rally", name: "Rally", executable: "rally" };
const choices = { folder: "/games/rally", desktop: false, startMenu: false, password: "", autoUpdate: true };
const downloadOf = (id: string, over: Partial<DownloadProgress> = {}): DownloadProgress => ({ id, downloaded: 5, total: 10, pct: 0.5, done: false, error: null, ...over });
const stepOf = (id: string, over: Partial<InstallProgress> = {}): InstallProgress => ({ id, step: "extracting", pct: 0.4, message: "", done: false, error: null, ...over });

describe("the installer window's run follows its own package only", () => {
  test("another package's download and install events, even its end or failure, change nothing; its own do", async () => {
    const bridge = fakeBridge();
    const { result } = renderHook(() => useInstallRun(item, "", manifestFromStoreItem(item)));
    let running: Promise<void> = Promise.resolve();
    act(() => void (running = result.current.install(choices)));
    await bridge.waitFor("store_download_package");
    expect(result.current.stage).toBe("downloading");

    bridge.emit("download-progress", downloadOf("g.other", { pct: 0.9 }));
    expect(result.current.download).toBeNull();
    bridge.emit("download-progress", downloadOf("g.rally"));
    expect(result.current.download?.pct).toBe(0.5);

    await bridge.answer("store_download_package", "/tmp/g.rally.vdpkg");
    await bridge.answer("read_vdpkg_manifest", own);
    await bridge.waitFor("install_vdpkg");
    expect(result.current.stage).toBe("installing");

    for (const other of [stepOf("g.other", { pct: 0.8 }), stepOf("g.other", { done: true, pct: 1 }), stepOf("g.other", { error: "disk full" })]) {
      bridge.emit("install-progress", other);
      expect(result.current.stage).toBe("installing");
      expect(result.current.progress).toBeNull();
    }
    bridge.emit("install-progress", stepOf("g.rally"));
    expect(result.current.progress?.pct).toBe(0.4);
    bridge.emit("install-progress", stepOf("g.rally", { done: true, pct: 1 }));
    expect(result.current.stage).toBe("done");

    await bridge.answer("install_vdpkg", null);
    await act(() => running);
    expect(result.current.stage).toBe("done");
  });
});
