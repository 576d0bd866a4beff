import { afterEach, describe, expect, it, vi } from "vitest";
import { render, settle } from "../testing/render";
import * as bridge from "./bridge";
import { installFakeNative, type FakeNative } from "./fakeNative";
import { useNativeEvent } from "./useNativeEvent";

function Listener({ event = "usage_update", handler, enabled }: { event?: string; handler: (p: unknown) => void; enabled?: boolean }) {
  useNativeEvent<unknown>(event, ({ payload }) => handler(payload), enabled);
  return null;
}

describe("useNativeEvent under StrictMode", () => {
  let fake: FakeNative;
  afterEach(() => {
    fake?.uninstall();
    vi.restoreAllMocks();
  });

  it("calls the handler exactly once per event", async () => {
    fake = installFakeNative();
    const handler = vi.fn();
    const view = await render(<Listener handler={handler} />);
    await settle();
    fake.emit("usage_update", { elapsedSeconds: 3 });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledWith({ elapsedSeconds: 3 });
    await view.unmount();
  });

  it("makes no call after unmount", async () => {
    fake = installFakeNative();
    const handler = vi.fn();
    const view = await render(<Listener handler={handler} />);
    await settle();
    await view.unmount();
    fake.emit("usage_update", {});
    expect(handler).not.toHaveBeenCalled();
  });

  it("cancels a subscription that resolves after unmount", async () => {
    fake = installFakeNative();
    const stops: ReturnType<typeof vi.fn>[] = [];
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    const realListen = bridge.listen;
    vi.spyOn(bridge, "listen").mockImplementation(async (event, handler) => {
      const stop = await realListen(event, handler);
      await gate;
      const spy = vi.fn(stop);
      stops.push(spy);
      return spy;
    });
    const handler = vi.fn();
    const view = await render(<Listener handler={handler} />);
    await view.unmount();
    release();
    await settle();
    expect(stops.length).toBeGreaterThan(0);
    for (const stop of stops) expect(stop).toHaveBeenCalledOnce();
    fake.emit("usage_update", {});
    expect(handler).not.toHaveBeenCalled();
  });

  it("calls a new handler without subscribing again", async () => {
    fake = installFakeNative();
    const listen = vi.spyOn(bridge, "listen");
    const first = vi.fn();
    const second = vi.fn();
    const view = await render(<Listener handler={first} />);
    await settle();
    const subscriptions = listen.mock.calls.length;
    await view.rerender(<Listener handler={second} />);
    fake.emit("usage_update", 1);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();
    expect(listen.mock.calls.length).toBe(subscriptions);
    await view.unmount();
  });

  it("listens only while enabled", async () => {
    fake = installFakeNative();
    const handler = vi.fn();
    const view = await render(<Listener handler={handler} enabled={false} />);
    await settle();
    fake.emit("usage_update", 1);
    expect(handler).not.toHaveBeenCalled();
    await view.rerender(<Listener handler={handler} enabled />);
    await settle();
    fake.emit("usage_update", 2);
    expect(handler).toHaveBeenCalledExactlyOnceWith(2);
    await view.unmount();
  });
});
