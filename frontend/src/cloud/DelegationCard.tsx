import "./cloud.css";
import { useState } from "react";
import type { ChatMessage } from "../chat/messages";
import { cutText } from "../ui/cutText";
import { Icon } from "../ui/Icon";
import { Spinner } from "../ui/Spinner";
import { CloudBrowserViewer } from "./CloudBrowserViewer";
import type { CloudStep, DelegationStatus } from "./delegationMessages";

const TITLES: Record<DelegationStatus, string> = {
  running: "Cloud browser",
  completed: "Cloud delegation",
  failed: "Cloud delegation failed",
  stopped: "Cloud delegation stopped",
  timeout: "Cloud delegation timed out",
};

function StatusMark({ status }: { status: DelegationStatus }) {
  if (status === "running") return <Spinner />;
  if (status === "completed") return <span className="status status--ok"><Icon name="check" size={16} /></span>;
  if (status === "failed") return <span className="status status--error"><Icon name="cross" size={16} /></span>;
  return <span className="status status--warning"><Icon name="warning" size={16} /></span>;
}

const str = (value: unknown) => (typeof value === "string" && value ? value : null);

export function DelegationCard({ message }: { message: ChatMessage }) {
  const m = message.metadata ?? {};
  const status = (m.status as DelegationStatus) in TITLES ? (m.status as DelegationStatus) : "running";
  const running = status === "running";
  const steps = (Array.isArray(m.steps) ? m.steps : []) as CloudStep[];
  const runId = str(m.proxyExecutionRunId);
  const memory = str(m.memoryPreview);
  const extracted = str(m.extractedDataPreview);
  const [viewerHidden, setViewerHidden] = useState(false);
  const [resultOpen, setResultOpen] = useState(false);
  const facts = [typeof m.durationSeconds === "number" ? `${m.durationSeconds}s` : null, typeof m.stepCount === "number" ? `${m.stepCount} steps` : null].filter(Boolean);
  const newest = steps.at(-1);

  return (
    <div className={`delegation delegation--${status}`}>
      <div className="delegation__rail" aria-hidden="true" />
      <div className="card delegation__card">
        <div className="card__row">
          <StatusMark status={status} />
          <span className="card__title">{TITLES[status]}</span>
          {facts.length > 0 && <span className="delegation__facts">{facts.join(" · ")}</span>}
        </div>
        <p className="card__text">{cutText(String(m.taskBrief ?? ""), 140, "…", 137)}</p>
        {running && newest && (
          <div className="delegation__step">
            <Spinner /> {cutText(newest.explanation, 200, "…")}
          </div>
        )}
        {running && runId &&
          (viewerHidden ? (
            <button type="button" className="link-button" onClick={() => setViewerHidden(false)}>
              Show cloud browser
            </button>
          ) : (
            <CloudBrowserViewer runId={runId} address={str(m.vmIp)} hostname={str(m.hostname)} onHide={() => setViewerHidden(true)} />
          ))}
        {!running && status !== "completed" && str(m.summary) && <div className="delegation__summary">{String(m.summary)}</div>}
        {!running && (memory || extracted) && (
          <button type="button" className="link-button" aria-expanded={resultOpen} onClick={() => setResultOpen((o) => !o)}>
            {resultOpen ? "Hide result" : "View result"}
          </button>
        )}
        {(running || resultOpen) && memory && (
          <div className="delegation__result">
            <h4>Result</h4>
            <div>{memory}</div>
          </div>
        )}
        {(running || resultOpen) && extracted && (
          <div className="delegation__result">
            <h4>Extracted data</h4>
            <pre>{extracted}</pre>
          </div>
        )}
      </div>
    </div>
  );
}
