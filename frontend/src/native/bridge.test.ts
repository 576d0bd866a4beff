import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, listen } from "./bridge";

type Win = Window & {
  webkit?: { messageHandlers?: Record<string, { postMessage: (m: unknown) => Promise<unknown> }> };
  __vestrelDispatch?: (event: string, payload: unknown) => void;
  __vestrelPageKey?: string;
};
const win = window as Win;

function nativeAnswers(reply: unknown) {
  const postMessage = vi.fn(async () => reply);
  win.webkit = { messageHandlers: { vestrel: { postMessage } } };
  return postMessage;
}

afterEach(() => {
  delete win.webkit;
});

describe("invoke", () => {
  it("sends the command name and arguments and resolves with the value", async () => {
    const post = nativeAnswers(JSON.stringify({ ok: true, value: { id: 7, names: ["a"] } }));
    await expect(invoke("get_automation", { automationId: 7 })).resolves.toEqual({ id: 7, names: ["a"] });
    expect(post).toHaveBeenCalledWith({ cmd: "get_automation", args: { automationId: 7 } });
  });

  it("sends the key the window gave its page with every command", async () => {
    const post = nativeAnswers(JSON.stringify({ ok: true, value: null }));
    Object.defineProperty(win, "__vestrelPageKey", { value: "k-123", configurable: true });
    try {
      await invoke("get_latest_settings");
    } finally {
      delete win.__vestrelPageKey;
    }
    expect(post).toHaveBeenCalledWith({ cmd: "get_latest_settings", args: {}, key: "k-123" });
  });

  it("sends an empty argument object by default", async () => {
    const post = nativeAnswers(JSON.stringify({ ok: true, value: null }));
    await expect(invoke("get_latest_settings")).resolves.toBeNull();
    expect(post).toHaveBeenCalledWith({ cmd: "get_latest_settings", args: {} });
  });

  it.each([
    ["a failing command", JSON.stringify({ ok: false, error: "Automation not found" }), "Automation not found"],
    ["a reply that is not JSON", "{oops", "Malformed reply from the native side"],
    ["a reply without the ok flag", JSON.stringify({ value: 1 }), "Malformed reply from the native side"],
    ["a reply that is not text", undefined, "Malformed reply from the native side"],
  ])("rejects with a text for %s", async (_name, reply, error) => {
    nativeAnswers(reply);
    await expect(invoke("run")).rejects.toBe(error);
  });

  it("rejects when the page is not inside the application window", async () => {
    await expect(invoke("run")).rejects.toBe("Native commands are not available in this page");
  });
});

describe("listen", () => {
  it("delivers pushed events to the listeners of that name until they unsubscribe", async () => {
    const stopped = vi.fn();
    const other = vi.fn();
    const unlisten = await listen("automation_stopped", stopped);
    const unlistenOther = await listen("usage_update", other);

    win.__vestrelDispatch?.("automation_stopped", { timestamp: "2026-01-01T00:00:00+00:00" });
    expect(stopped).toHaveBeenCalledWith({
      event: "automation_stopped",
      payload: { timestamp: "2026-01-01T00:00:00+00:00" },
    });
    expect(other).not.toHaveBeenCalled();

    unlisten();
    win.__vestrelDispatch?.("automation_stopped", {});
    expect(stopped).toHaveBeenCalledTimes(1);
    unlistenOther();
  });

  it("keeps delivering to the other listeners when one throws", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const second = vi.fn();
    const unlistenFirst = await listen("update-available", () => {
      throw new Error("boom");
    });
    const unlistenSecond = await listen("update-available", second);

    win.__vestrelDispatch?.("update-available", { version: "0.0.2" });
    expect(second).toHaveBeenCalledOnce();
    expect(error).toHaveBeenCalled();
    unlistenFirst();
    unlistenSecond();
    error.mockRestore();
  });
});
