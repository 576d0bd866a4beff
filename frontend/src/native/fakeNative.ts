// A scripted stand-in for the native side, installed at the same seam the
// window uses (the "vestrel" message handler answering JSON envelopes, events
// through `__vestrelDispatch`), so the production page runs unchanged on it.
// Unscripted commands answer as the native side does for commands not built
// yet: "{name} is not available yet".

export type Answer =
  | { value: unknown; delayMs?: number }
  | { error: string; delayMs?: number }
  | { never: true }
  | ((args: Record<string, unknown>) => unknown);

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

interface FakeWindow {
  webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): Promise<unknown> }> };
  __vestrelDispatch?: (event: string, payload: unknown) => void;
}

export interface FakeNative {
  calls: RecordedCall[];
  callsOf(cmd: string): Record<string, unknown>[];
  answer(cmd: string, answer: Answer): void;
  emit(event: string, payload?: unknown): void;
  uninstall(): void;
}

function envelope(answer: Exclude<Answer, { never: true } | ((args: Record<string, unknown>) => unknown)>): string {
  return "error" in answer
    ? JSON.stringify({ ok: false, error: answer.error })
    : JSON.stringify({ ok: true, value: answer.value ?? null });
}

function settle(answer: Answer, args: Record<string, unknown>): Promise<string> {
  if (typeof answer === "function") {
    try {
      return Promise.resolve(JSON.stringify({ ok: true, value: answer(args) ?? null }));
    } catch (error) {
      return Promise.resolve(JSON.stringify({ ok: false, error: String(error) }));
    }
  }
  if ("never" in answer) return new Promise<string>(() => {});
  const text = envelope(answer);
  if (!answer.delayMs) return Promise.resolve(text);
  return new Promise((resolve) => setTimeout(() => resolve(text), answer.delayMs));
}

export function installFakeNative(script: Record<string, Answer> = {}, target: object = window): FakeNative {
  const win = target as FakeWindow;
  const answers = new Map<string, Answer>(Object.entries(script));
  const calls: RecordedCall[] = [];
  const postMessage = (message: unknown): Promise<unknown> => {
    const { cmd, args } = message as RecordedCall;
    calls.push({ cmd, args: structuredClone(args) });
    const answer = answers.get(cmd) ?? { error: `${cmd} is not available yet` };
    return settle(answer, args);
  };
  win.webkit = { messageHandlers: { vestrel: { postMessage } } };
  return {
    calls,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd).map((call) => call.args),
    answer: (cmd, answer) => answers.set(cmd, answer),
    emit: (event, payload = null) => win.__vestrelDispatch?.(event, payload),
    uninstall: () => {
      delete win.webkit;
    },
  };
}
