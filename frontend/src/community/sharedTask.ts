import type { SharedTask } from "./communityClient";

// What the community screens read from a shared task.

export const DISCOVER_CATEGORIES = ["General", "Research", "Finance", "Productivity", "Development", "Data", "Communication", "Utilities"];
export const SHARE_CATEGORIES = ["General", "Research", "Finance", "Productivity", "Development", "Data", "Communication", "Entertainment", "Utilities"];

export const PAGE_SIZE = 20;

export function averageRating(task: SharedTask): number {
  const value = Number(task.averageRating ?? 0);
  return Number.isFinite(value) ? value : 0;
}

// The plan's steps; a script that is not {"steps": [...]} cannot be imported.
export function planSteps(task: SharedTask): unknown[] {
  let script: unknown;
  try {
    script = JSON.parse(task.generalizedScript);
  } catch {
    throw new Error("The shared task's plan is not readable");
  }
  const steps = (script as { steps?: unknown } | null)?.steps;
  if (!Array.isArray(steps)) throw new Error("The shared task has no steps");
  return steps;
}

// One line per step for the import confirmation.
export function stepLine(step: unknown): string {
  if (typeof step === "string") return step;
  if (step && typeof step === "object") {
    const s = step as Record<string, unknown>;
    for (const key of ["description", "explanation", "instruction", "action", "type"]) {
      if (typeof s[key] === "string" && s[key]) return s[key] as string;
    }
  }
  return JSON.stringify(step) ?? "";
}

export function matchesSearch(task: SharedTask, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  return [task.automationName, task.objective, task.shareName].some((field) => (field ?? "").toLowerCase().includes(needle));
}

export function createdText(createdAt: string | undefined): string {
  const date = createdAt ? new Date(createdAt) : null;
  if (!date || Number.isNaN(date.getTime())) return "";
  return date.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
}

// The link given to other people: the maker's web site, never this page's
// own origin, which only this app can open.
export function shareLink(websiteUrl: string | null, shareToken: string): string | null {
  return websiteUrl ? `${websiteUrl.replace(/\/+$/, "")}/share/${encodeURIComponent(shareToken)}` : null;
}
