import "./terminal.css";
import { useEffect, useRef, useState } from "react";
import { CopyButton } from "../ui/CopyButton";
import { cutText } from "../ui/cutText";
import { CodingAgentStreamPane } from "./CodingAgentStreamPane";
import { tailText } from "./outputTail";
import { useProcessStreams } from "./useProcessStreams";

// The output of the process a step started: raw lines, or the coding-agent
// pane once the process is recognised as one.
export function TerminalOutputPane({ processId, command }: { processId: string; command: string | null }) {
  const { tail, agent } = useProcessStreams(processId);
  const [open, setOpen] = useState(false);
  const body = useRef<HTMLDivElement>(null);
  const total = tail.lines.length + tail.dropped;
  const started = total > 0;

  useEffect(() => {
    if (started) setOpen(true);
  }, [started]);
  useEffect(() => {
    if (open && body.current) body.current.scrollTop = body.current.scrollHeight;
  }, [tail, open]);

  if (agent.isClaudeCli) return <CodingAgentStreamPane state={agent} command={command} />;
  if (!started) return null;
  return (
    <div className="terminal-pane" data-process-id={processId}>
      <div className="terminal-pane__header">
        <button type="button" className="terminal-pane__toggle" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          <span className="terminal-pane__command">{command ? `$ ${cutText(command, 40, "...")}` : "Terminal Output"}</span>
          <span className="badge">{total} lines</span>
        </button>
        <CopyButton label="Copy output" text={() => tailText(tail)} />
      </div>
      {open && (
        <div ref={body} className="terminal-pane__body">
          {tail.dropped > 0 && <div className="terminal-pane__dropped">{tail.dropped} earlier lines not kept</div>}
          {tail.lines.map((l, i) => (
            <div key={tail.dropped + i} className={l.stderr ? "terminal-line terminal-line--stderr" : "terminal-line"}>
              {l.line}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
