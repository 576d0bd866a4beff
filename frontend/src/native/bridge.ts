// The page's only ways to the native side: `invoke` (a named command, answered
// once) and `listen` (named events pushed by the native side).
//
// Commands travel through the web view's script message handler "vestrel",
// which answers every message with a JSON text: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}. Events arrive through the page global
// `__vestrelDispatch(event, payload)`, which the native side calls.

export interface EventEnvelope<T> {
  event: string;
  payload: T;
}

export type EventHandler<T> = (envelope: EventEnvelope<T>) => void;

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface NativeWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  __vestrelDispatch?: (event: string, payload: unknown) => void;
  // Given by the window to its own page only: frames of other origins share
  // the message handler, and the native side answers only messages with it.
  __vestrelPageKey?: string;
}

type Reply = { ok: true; value: unknown } | { ok: false; error: string };

const HANDLER_NAME = "vestrel";
const listeners = new Map<string, Set<EventHandler<unknown>>>();

function nativeWindow(): NativeWindow {
  return window as unknown as NativeWindow;
}

function parseReply(raw: unknown): Reply {
  if (typeof raw !== "string") {
    return { ok: false, error: "Malformed reply from the native side" };
  }
  try {
    const reply = JSON.parse(raw) as Reply;
    if (reply && typeof reply === "object" && typeof reply.ok === "boolean") return reply;
  } catch {
    // falls through to the malformed-reply error
  }
  return { ok: false, error: "Malformed reply from the native side" };
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = nativeWindow().webkit?.messageHandlers?.[HANDLER_NAME];
  if (!handler) {
    throw "Native commands are not available in this page";
  }
  const reply = parseReply(await handler.postMessage({ cmd, args, key: nativeWindow().__vestrelPageKey }));
  if (!reply.ok) {
    throw reply.error;
  }
  return reply.value as T;
}

function dispatch(event: string, payload: unknown): void {
  const handlers = listeners.get(event);
  if (!handlers) return;
  for (const handler of [...handlers]) {
    try {
      handler({ event, payload });
    } catch (error) {
      console.error(`listener of ${event} failed:`, error);
    }
  }
}

export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<() => void> {
  nativeWindow().__vestrelDispatch ??= dispatch;
  const own = handler as EventHandler<unknown>;
  let handlers = listeners.get(event);
  if (!handlers) {
    handlers = new Set();
    listeners.set(event, handlers);
  }
  handlers.add(own);
  return () => {
    const current = listeners.get(event);
    current?.delete(own);
    if (current?.size === 0) listeners.delete(event);
  };
}
