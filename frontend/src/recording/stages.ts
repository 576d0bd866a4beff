export interface Stage {
  title: string;
  description: string;
  ms: number;
}

export const STAGES: readonly Stage[] = [
  { title: "Analyzing Your Actions", description: "Reviewing the sequence of actions you performed...", ms: 3000 },
  { title: "Creating Action Script", description: "Converting your actions into a reusable task script...", ms: 3000 },
  { title: "Identifying Key Elements", description: "Finding the important UI elements and patterns...", ms: 3000 },
  { title: "Generating Smart Questions", description: "Creating questions to make your task more flexible...", ms: 3000 },
  { title: "Finalizing Your Task", description: "Almost ready! Putting the finishing touches...", ms: 2000 },
];

export const BAR_STEP = 2;
export const BAR_TICK_MS = 300;
export const BAR_MAX = 90;
