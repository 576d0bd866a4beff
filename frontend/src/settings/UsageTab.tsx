import { useEffect, useState } from "react";
import { invoke } from "../native/bridge";
import { cacheHitRate, formatTokens, totalIn } from "./usageFigures";

interface UsageStats {
  totalMinutes?: number;
  sessionsCount?: number;
  totalApiCalls?: number;
  totalInputTokens?: number;
  totalOutputTokens?: number;
  cacheReadTokens?: number;
  cacheCreationTokens?: number;
  currentMonthInputTokens?: number;
  currentMonthOutputTokens?: number;
  currentMonthCacheReadTokens?: number;
  currentMonthCacheCreationTokens?: number;
}

interface UsageRun {
  id: number;
  automationName?: string;
  startedAt: string;
  provider?: string;
  totalInputTokens?: number;
  totalOutputTokens?: number;
  cacheReadTokens?: number;
  cacheCreationTokens?: number;
  apiCalls?: number;
}

const STARTED = new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });

// An unreadable time shows a dash; formatting it would throw.
function startedText(startedAt: string): string {
  const time = new Date(startedAt);
  return Number.isNaN(time.getTime()) ? "—" : STARTED.format(time);
}

// Sessions and tokens, this month and over the program's life.
export function UsageTab() {
  const [usage, setUsage] = useState<{ stats: UsageStats; history: UsageRun[] } | null>(null);
  useEffect(() => {
    let live = true;
    Promise.all([invoke<UsageStats>("get_usage_stats"), invoke<UsageRun[]>("get_usage_history", { limit: 20 })]).then(
      ([stats, history]) => live && setUsage({ stats, history }),
      (error) => {
        console.error("Failed to fetch usage data:", error);
        if (live) setUsage({ stats: {}, history: [] });
      },
    );
    return () => {
      live = false;
    };
  }, []);
  if (!usage) return <p className="settings-panel">Loading usage data...</p>;
  const { stats: s, history } = usage;
  const month = { input: s.currentMonthInputTokens, cacheRead: s.currentMonthCacheReadTokens, cacheCreation: s.currentMonthCacheCreationTokens };
  const lifetime = { input: s.totalInputTokens, cacheRead: s.cacheReadTokens, cacheCreation: s.cacheCreationTokens };
  return (
    <div className="settings-panel settings-panel--usage">
      <Figure label="TOTAL SESSIONS" value={String(s.sessionsCount ?? 0)} line={`${s.totalMinutes ?? 0} min lifetime`} />
      <h3 className="settings-heading">
        Token usage <small className="note">{s.totalApiCalls ?? 0} API calls lifetime</small>
      </h3>
      <div className="settings-figures">
        <Figure label="FRESH IN (MONTH)" value={formatTokens(s.currentMonthInputTokens)} line={`${formatTokens(s.totalInputTokens)} lifetime`} />
        <Figure label="OUTPUT (MONTH)" value={formatTokens(s.currentMonthOutputTokens)} line={`${formatTokens(s.totalOutputTokens)} lifetime`} />
        <Figure label="CACHE READ (MONTH)" value={formatTokens(s.currentMonthCacheReadTokens)} line={`${formatTokens(s.cacheReadTokens)} lifetime`} />
        <Figure label="CACHE HIT RATE" value={`${cacheHitRate(month)}%`} line={`${cacheHitRate(lifetime)}% lifetime · ${formatTokens(totalIn(month))} total in`} />
      </div>
      {history.length > 0 && (
        <table className="settings-runs">
          <caption>Recent runs</caption>
          <thead>
            <tr>
              {["Automation", "Started", "Provider", "Fresh in", "Output", "Cache read", "Cache write", "Total in", "Calls"].map((h) => (
                <th key={h}>{h}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {history.map((run) => (
              <tr key={run.id}>
                <td className="settings-cut" title={run.automationName}>
                  {run.automationName}
                </td>
                <td>{startedText(run.startedAt)}</td>
                <td>{run.provider || "—"}</td>
                <td>{formatTokens(run.totalInputTokens)}</td>
                <td>{formatTokens(run.totalOutputTokens)}</td>
                <td>{formatTokens(run.cacheReadTokens)}</td>
                <td>{formatTokens(run.cacheCreationTokens)}</td>
                <td>
                  <strong>{formatTokens(totalIn({ input: run.totalInputTokens, cacheRead: run.cacheReadTokens, cacheCreation: run.cacheCreationTokens }))}</strong>
                </td>
                <td>{run.apiCalls ?? 0}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function Figure({ label, value, line }: { label: string; value: string; line: string }) {
  return (
    <div className="settings-figure">
      <small>{label}</small>
      <strong>{value}</strong>
      <small>{line}</small>
    </div>
  );
}
