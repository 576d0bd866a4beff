import { listen } from "../native/bridge";
import { CODING_AGENT_EVENTS, codingAgentReducer, initialStreamState, type CodingAgentStreamState } from "./codingAgentStream";
import { appendBatch, emptyTail, pushLine, type OutputTail } from "./outputTail";

// What the processes of the runs have printed, collected from the main screen's
// start rather than from the moment a step card shows its pane: a fast command
// prints everything between "terminal-process-started" and the pane's mount.

export interface ProcessStreams {
  tail: OutputTail;
  agent: CodingAgentStreamState;
}

// Lines are taken in batches so a process printing thousands of lines a
// second costs a few renders, not one per line.
const FLUSH_MS = 50;
// The newest processes are kept; a step card of an older one shows nothing.
export const KEPT_PROCESSES = 50;

const NOTHING_YET: ProcessStreams = { tail: emptyTail, agent: initialStreamState(0) };

type Payload = Record<string, unknown> | null;

export interface ProcessStreamStore {
  get(processId: string): ProcessStreams;
  subscribe(listener: () => void): () => void;
  // Collects while at least one holder keeps it; the last release forgets everything.
  retain(): () => void;
}

export function createProcessStreamStore(): ProcessStreamStore {
  const processes = new Map<string, ProcessStreams>();
  // Lines waiting for the next flush, bounded as each pane's tail is.
  const pending = new Map<string, OutputTail>();
  const listeners = new Set<() => void>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  let holders = 0;
  let unlisten: Promise<() => void>[] = [];

  const notify = () => listeners.forEach((listener) => listener());
  const entry = (id: string): ProcessStreams => {
    const known = processes.get(id);
    if (known) return known;
    const fresh = { tail: emptyTail, agent: initialStreamState(Date.now()) };
    processes.set(id, fresh);
    for (const oldest of processes.keys()) {
      if (processes.size <= KEPT_PROCESSES) break;
      processes.delete(oldest);
    }
    return fresh;
  };
  const flush = () => {
    timer = null;
    for (const [id, batch] of pending) {
      const known = entry(id);
      processes.set(id, { ...known, tail: appendBatch(known.tail, batch) });
    }
    pending.clear();
    notify();
  };
  const onLine = (payload: Payload) => {
    if (!payload || payload.process_id == null || typeof payload.line !== "string") return;
    const id = String(payload.process_id);
    const batch = pending.get(id) ?? { lines: [], dropped: 0 };
    pushLine(batch, { line: payload.line, stderr: payload.stream === "stderr" });
    pending.set(id, batch);
    timer ??= setTimeout(flush, FLUSH_MS);
  };
  const onAgentEvent = (event: string, payload: Payload) => {
    if (!payload || payload.process_id == null) return;
    const id = String(payload.process_id);
    const known = entry(id);
    const agent = codingAgentReducer(known.agent, event, payload, id);
    if (agent === known.agent) return;
    processes.set(id, { ...known, agent });
    notify();
  };

  const start = () => {
    unlisten = [
      listen<Payload>("terminal-output", ({ payload }) => onLine(payload)),
      ...CODING_AGENT_EVENTS.map((event) => listen<Payload>(event, ({ payload }) => onAgentEvent(event, payload))),
    ];
  };
  const stop = () => {
    for (const pendingStop of unlisten) void pendingStop.then((stopListening) => stopListening());
    unlisten = [];
    if (timer) clearTimeout(timer);
    timer = null;
    pending.clear();
    processes.clear();
  };

  return {
    get: (processId) => processes.get(processId) ?? NOTHING_YET,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    retain() {
      if (holders++ === 0) start();
      let held = true;
      return () => {
        if (!held) return;
        held = false;
        if (--holders === 0) stop();
      };
    },
  };
}

// The page's one store: the main screen holds it for its lifetime.
export const processStreams = createProcessStreamStore();
