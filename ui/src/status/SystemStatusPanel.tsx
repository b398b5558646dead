// Live processor, memory and disk use, asked of the native side while the panel is shown.
import { useEffect, useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageContext";
import { invoke } from "../native";
import { startPolling } from "./poller";
import { clampPercent, percentText, readStats, statLines, STATUS_COLORS, ZERO_STATS, type SystemStats } from "./statsFormat";

interface StatBarProps {
  label: string;
  /** None for a line without data. */
  percentage: number | null;
  used: string;
  total: string;
  unit: string;
  color: string;
}

export function StatBar({ label, percentage, used, total, unit, color }: StatBarProps) {
  const fill = percentage === null ? 0 : clampPercent(percentage);
  return (
    // The panel's columns: a label grows with its language's word and every bar starts where the widest label ends.
    <div data-testid="stat-bar" className="col-span-4 grid grid-cols-subgrid items-center">
      <span className="whitespace-nowrap text-[11px] font-bold uppercase" style={{ color }}>
        {label}
      </span>
      <div className="h-1.5 min-w-0 flex-1 overflow-hidden rounded-full bg-border">
        <div data-testid="stat-fill" className="h-full rounded-full transition-[width] duration-500" style={{ width: fill + "%", background: color }} />
      </div>
      <span data-testid="stat-numbers" className="whitespace-nowrap text-right text-[11px] tabular-nums text-text-secondary">
        {percentage === null ? used : used + " / " + total + " " + unit}
      </span>
      <span data-testid="stat-percent" className="whitespace-nowrap text-right text-[11px] font-semibold" style={{ color }}>
        {percentage === null ? "—" : percentText(percentage)}
      </span>
    </div>
  );
}

/** Whether the page can be seen; false while its window is hidden to the tray or minimised. */
function usePageVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState !== "hidden");
  useEffect(() => {
    const onChange = () => setVisible(document.visibilityState !== "hidden");
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  }, []);
  return visible;
}

export function SystemStatusPanel() {
  const { t } = useLanguage();
  const [stats, setStats] = useState<SystemStats>(ZERO_STATS);
  const visible = usePageVisible();
  // A call still out when the polling restarts (the window shown again) is waited for, not repeated.
  const inFlight = useRef<Promise<unknown> | null>(null);
  // Each call holds the native main thread for a fifth of a second: none while nobody looks.
  useEffect(() => {
    if (!visible) return;
    const ask = () => (inFlight.current ??= invoke("get_system_stats").finally(() => (inFlight.current = null)));
    return startPolling(ask, (answer) => setStats(readStats(answer)));
  }, [visible]);
  const labels = { cpu: t.cpu, ram: t.ram, disk: t.disk };
  return (
    <section data-testid="system-status" className="mb-10">
      <h2 className="text-2xl font-bold text-text">{t.systemStatus}</h2>
      <p className="text-xs text-text-secondary">{t.currentPcStats}</p>
      <div className="mt-4 grid grid-cols-[minmax(2rem,max-content)_minmax(0,1fr)_minmax(7rem,max-content)_minmax(2.25rem,max-content)] gap-x-3 gap-y-3.5 rounded-[14px] border border-border bg-card p-5">
        {statLines(stats).map((line) => (
          <StatBar key={line.key} label={labels[line.key]} percentage={line.percentage} used={line.used} total={line.total} unit={line.unit} color={line.color} />
        ))}
        <StatBar label={t.gpu} percentage={null} used="N/A" total="" unit="" color={STATUS_COLORS.gpu} />
      </div>
    </section>
  );
}
