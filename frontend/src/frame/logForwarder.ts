import { listen } from "../native/bridge";

// eslint-disable-next-line no-control-regex
const ANSI_ESCAPE = /\u001b\[[0-9;?]*[ -/]*[@-~]/g;

const WRITERS: Record<number, (message: string) => void> = {
  1: (message) => console.log(message),
  2: (message) => console.debug(message),
  3: (message) => console.info(message),
  4: (message) => console.warn(message),
  5: (message) => console.error(message),
};

export function forwardLogRecord(record: { level: number; message: string }): void {
  const write = WRITERS[record.level];
  if (!write) throw new Error(`unknown log level ${record.level}`);
  write(String(record.message).replace(ANSI_ESCAPE, ""));
}

// Writes the native side's log records to the page console.
export function startLogForwarder(): Promise<() => void> {
  return listen<{ level: number; message: string }>("log://log", ({ payload }) => forwardLogRecord(payload));
}
