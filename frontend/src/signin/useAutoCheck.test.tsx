import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountHook } from "../testing/render";
import { AUTO_CHECK_GAP_MS, AUTO_CHECKS, useAutoCheck } from "./useAutoCheck";

describe("automatic verification checks", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // One gap at a time, so each check's update renders before the next timer.
  const advance = async (ms: number) => {
    for (let left = ms; left > 0; left -= AUTO_CHECK_GAP_MS) {
      await act(async () => void (await vi.advanceTimersByTimeAsync(Math.min(left, AUTO_CHECK_GAP_MS))));
    }
  };

  it("run 11 times 5 s apart, then stop until started again", async () => {
    const check = vi.fn(async () => false);
    const hook = await mountHook(() => useAutoCheck(check), (probe) => probe);
    await act(async () => hook.value().start());
    await advance(AUTO_CHECK_GAP_MS - 1);
    expect(check).not.toHaveBeenCalled();
    await advance(1);
    expect(check).toHaveBeenCalledTimes(1);
    await advance(AUTO_CHECK_GAP_MS * 20);
    expect(check).toHaveBeenCalledTimes(AUTO_CHECKS);
    expect(hook.value()).toMatchObject({ running: false, started: true });
    await act(async () => hook.value().start());
    await advance(AUTO_CHECK_GAP_MS);
    expect(check).toHaveBeenCalledTimes(AUTO_CHECKS + 1);
    await hook.view.unmount();
  });

  it.each<[string, () => Promise<boolean>]>([
    ["a verified answer", async () => true],
    ["a failed check", async () => Promise.reject(new Error("offline"))],
  ])("end at %s", async (_name, answer) => {
    const check = vi.fn(answer);
    const hook = await mountHook(() => useAutoCheck(check), (probe) => probe);
    await act(async () => hook.value().start());
    await advance(AUTO_CHECK_GAP_MS * 5);
    expect(check).toHaveBeenCalledTimes(1);
    expect(hook.value().running).toBe(false);
    await hook.view.unmount();
  });
});
