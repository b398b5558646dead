// The numbers the system-status panel shows.

export interface SystemStats {
  cpuUsage: number;
  memoryUsed: number;
  memoryTotal: number;
  diskUsed: number;
  diskTotal: number;
}

export const ZERO_STATS: SystemStats = { cpuUsage: 0, memoryUsed: 0, memoryTotal: 0, diskUsed: 0, diskTotal: 0 };

/** Bytes as GiB with one decimal. */
export function formatGiB(bytes: number): string {
  return (bytes / 1024 ** 3).toFixed(1);
}

/** Used as a percentage of the total; 0 when the total is 0 (a drive or memory the native side
 *  could not measure), never NaN. */
export function percentOf(used: number, total: number): number {
  return total > 0 ? (used / total) * 100 : 0;
}

export function clampPercent(p: number): number {
  return Number.isFinite(p) ? Math.min(100, Math.max(0, p)) : 0;
}

/** The whole-number percentage text. */
export function percentText(p: number): string {
  return String(Math.round(clampPercent(p))) + "%";
}

/** An answer read leniently: a missing or non-numeric member counts as 0. */
export function readStats(answer: unknown): SystemStats {
  const a = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const n = (k: keyof SystemStats) => (typeof a[k] === "number" && Number.isFinite(a[k]) ? (a[k] as number) : 0);
  return { cpuUsage: n("cpuUsage"), memoryUsed: n("memoryUsed"), memoryTotal: n("memoryTotal"), diskUsed: n("diskUsed"), diskTotal: n("diskTotal") };
}

export interface StatLine {
  key: "cpu" | "ram" | "disk";
  percentage: number;
  used: string;
  total: string;
  unit: string;
  color: string;
}

export const STATUS_COLORS = { cpu: "#716ae7", ram: "#2b7fff", disk: "#ff6900", gpu: "#ad46ff" } as const;

export function statLines(s: SystemStats): StatLine[] {
  return [
    { key: "cpu", percentage: s.cpuUsage, used: s.cpuUsage.toFixed(1), total: "100", unit: "%", color: STATUS_COLORS.cpu },
    { key: "ram", percentage: percentOf(s.memoryUsed, s.memoryTotal), used: formatGiB(s.memoryUsed), total: formatGiB(s.memoryTotal), unit: "GB", color: STATUS_COLORS.ram },
    { key: "disk", percentage: percentOf(s.diskUsed, s.diskTotal), used: formatGiB(s.diskUsed), total: formatGiB(s.diskTotal), unit: "GB", color: STATUS_COLORS.disk },
  ];
}
