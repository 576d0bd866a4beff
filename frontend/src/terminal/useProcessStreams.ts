import { useEffect, useReducer, useRef, useState } from "react";
import { useNativeEvent } from "../native/useNativeEvent";
import { CODING_AGENT_EVENTS, codingAgentReducer, initialStreamState, type CodingAgentEvent } from "./codingAgentStream";
import { appendLines, emptyTail, type OutputLine, type OutputTail } from "./outputTail";

// Lines are taken in batches so a process printing thousands of lines a
// second costs a few renders, not one per line.
const FLUSH_MS = 50;

type Payload = Record<string, unknown> | null;

// The raw lines and the coding-agent stream of one process, from the moment
// its step card shows it.
export function useProcessStreams(processId: string) {
  const [tail, setTail] = useState<OutputTail>(emptyTail);
  const pending = useRef<OutputLine[]>([]);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  useNativeEvent<Payload>("terminal-output", ({ payload }) => {
    if (!payload || String(payload.process_id) !== processId || typeof payload.line !== "string") return;
    pending.current.push({ line: payload.line, stderr: payload.stream === "stderr" });
    timer.current ??= setTimeout(() => {
      timer.current = null;
      const batch = pending.current;
      pending.current = [];
      setTail((t) => appendLines(t, batch));
    }, FLUSH_MS);
  });

  const [agent, apply] = useReducer(
    (state: ReturnType<typeof initialStreamState>, action: { event: CodingAgentEvent; payload: unknown }) =>
      codingAgentReducer(state, action.event, action.payload, processId),
    Date.now(),
    initialStreamState,
  );
  for (const event of CODING_AGENT_EVENTS) {
    // The list is constant, so the hooks keep their order.
    useNativeEvent(event, ({ payload }) => apply({ event, payload }));
  }
  return { tail, agent };
}
