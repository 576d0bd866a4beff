// A scripted stand-in for the native side, installed at the same seam the
// window uses (the "vestrel" message handler answering JSON envelopes, events
// through `__vestrelDispatch`), so the production page runs unchanged on it.
// Unscripted commands answer as the native side does for commands not built
// yet: "{name} is not available yet".
//
// `installFakeNative` refers to nothing outside itself, so the browser tests
// can install the same code into a page from its source text.

export type Answer =
  | { value: unknown; delayMs?: number }
  | { error: string; delayMs?: number }
  | { never: true }
  // A paged list answered as {data, total} from the call's `limit` and `offset`.
  | { pages: unknown[] }
  | ((args: Record<string, unknown>) => unknown);

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeNative {
  calls: RecordedCall[];
  callsOf(cmd: string): Record<string, unknown>[];
  answer(cmd: string, answer: Answer): void;
  emit(event: string, payload?: unknown): void;
  uninstall(): void;
}

export function installFakeNative(script: Record<string, Answer> = {}, target: object = window): FakeNative {
  const win = target as {
    webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): Promise<unknown> }> };
    __vestrelDispatch?: (event: string, payload: unknown) => void;
  };
  const answers = new Map<string, Answer>(Object.entries(script));
  const calls: RecordedCall[] = [];
  const ok = (value: unknown) => JSON.stringify({ ok: true, value: value ?? null });
  const failed = (error: string) => JSON.stringify({ ok: false, error });

  const settle = (answer: Answer, args: Record<string, unknown>): Promise<string> => {
    if (typeof answer === "function") {
      try {
        return Promise.resolve(ok(answer(args)));
      } catch (error) {
        return Promise.resolve(failed(String(error)));
      }
    }
    if ("never" in answer) return new Promise<string>(() => {});
    if ("pages" in answer) {
      const offset = Number(args.offset ?? 0);
      return Promise.resolve(ok({ data: answer.pages.slice(offset, offset + Number(args.limit)), total: answer.pages.length }));
    }
    const text = "error" in answer ? failed(answer.error) : ok(answer.value);
    if (!answer.delayMs) return Promise.resolve(text);
    return new Promise((resolve) => setTimeout(() => resolve(text), answer.delayMs));
  };

  const postMessage = (message: unknown): Promise<unknown> => {
    const { cmd, args } = message as RecordedCall;
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
    return settle(answers.get(cmd) ?? { error: `${cmd} is not available yet` }, args);
  };
  win.webkit = { messageHandlers: { vestrel: { postMessage } } };
  return {
    calls,
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd).map((call) => call.args),
    answer: (cmd, answer) => void answers.set(cmd, answer),
    emit: (event, payload = null) => win.__vestrelDispatch?.(event, payload),
    uninstall: () => void delete win.webkit,
  };
}
