import { useEffect, useState } from "react";
import { Spinner } from "../ui/Spinner";

const TASK_TEXTS = [
  "Reading your mind...",
  "Mapping out the journey...",
  "Finding the perfect apps...",
  "Teaching the robots...",
  "Adding some magic...",
  "Almost there...",
];
const AGENT_TEXTS = ["Analyzing your objective...", "Preparing the agent...", "Almost ready..."];

export function PlanningCard({ agentMode }: { agentMode: boolean }) {
  const texts = agentMode ? AGENT_TEXTS : TASK_TEXTS;
  const [index, setIndex] = useState(0);
  useEffect(() => {
    setIndex(0);
    const timer = setInterval(() => setIndex((i) => (i + 1) % texts.length), agentMode ? 1000 : 2000);
    return () => clearInterval(timer);
  }, [agentMode, texts.length]);
  return (
    <div className="card card--planning" role="status">
      <Spinner />
      <span>{texts[index]}</span>
    </div>
  );
}
