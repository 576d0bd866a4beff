import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessage } from "../chat/messages";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { applyDelegationEvent } from "./delegationMessages";
import { CloudTakeoverCard } from "./CloudTakeoverCard";
import { DelegationCard } from "./DelegationCard";

const at = { id: "m1", timestamp: "2026-01-01T00:00:00.000Z" };
const card = (ended?: Record<string, unknown>): ChatMessage => {
  let list = applyDelegationEvent([], "delegation_started", { local_run_id: 1, proxy_execution_run_id: 9, task_brief: "Book a table", hostname: "vm-9" }, at);
  list = applyDelegationEvent(list, "delegation_step", { step_index: 0, explanation: "Opening the site" }, at);
  if (ended) list = applyDelegationEvent(list, "delegation_completed", ended, at);
  return list[0];
};

describe("delegation card", () => {
  let fake: FakeNative;
  let view: Rendered;
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake = installFakeNative({ get_dcv_connection_url: { value: { url: null } } });
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
    vi.restoreAllMocks();
  });
  const click = async (label: string) => {
    const button = [...view.container.querySelectorAll("button")].find((b) => b.textContent === label || b.title.startsWith(label));
    await act(async () => button?.click());
    await settle();
  };

  it.each<[string, Record<string, unknown>, string]>([
    ["cancelled", { status: "cancelled", summary: "Gave up", duration_seconds: 30, steps_taken: 2 }, "Cloud delegation failed"],
    ["timeout", { status: "timeout" }, "Cloud delegation timed out"],
    ["completed", { status: "completed", memory: "All booked" }, "Cloud delegation"],
  ])("a %s run shows its title and no viewer", async (_name, ended, title) => {
    view = await render(<DelegationCard message={card(ended)} />);
    expect(view.container.querySelector(".card__title")?.textContent).toBe(title);
    expect(view.container.querySelector(".cloud-viewer")).toBeNull();
  });

  it("shows the summary of a failed run and the result behind its toggle", async () => {
    view = await render(<DelegationCard message={card({ status: "failed", summary: "Site down", memory: "partial", duration_seconds: 30, steps_taken: 2 })} />);
    expect(view.container.textContent).toContain("Site down");
    expect(view.container.textContent).toContain("30s · 2 steps");
    expect(view.container.textContent).not.toContain("partial");
    await click("View result");
    expect(view.container.textContent).toContain("partial");
  });

  it("while running shows the newest step and the viewer; hiding and showing fetches the address again", async () => {
    view = await render(<DelegationCard message={card()} />);
    await settle();
    expect(view.container.textContent).toContain("Opening the site");
    const fetched = fake.callsOf("get_dcv_connection_url").length;
    expect(fetched).toBeGreaterThan(0);
    await click("Hide");
    expect(view.container.querySelector(".cloud-viewer")).toBeNull();
    await click("Show cloud browser");
    expect(fake.callsOf("get_dcv_connection_url").length).toBeGreaterThan(fetched);
  });
});

describe("cloud takeover card", () => {
  const takeover = (resolved: boolean): ChatMessage => {
    const list = applyDelegationEvent([], "delegation_takeover_required", { local_run_id: 1, proxy_execution_run_id: 9, instructions: "Solve the puzzle" }, at);
    return resolved ? applyDelegationEvent(list, "delegation_takeover_resolved", { local_run_id: 1 }, at)[0] : list[0];
  };

  it("drops the error of a failed resume once the cloud run has resumed", async () => {
    const fake = installFakeNative({ complete_cloud_takeover: { error: "VM is busy" } });
    const view = await render(<CloudTakeoverCard message={takeover(false)} latest />);
    const resume = [...view.container.querySelectorAll("button")].find((b) => b.textContent === "I've handled it — resume cloud");
    await act(async () => resume?.click());
    await settle();
    expect(view.container.querySelector(".card__error")?.textContent).toBe("VM is busy");
    await view.rerender(<CloudTakeoverCard message={takeover(true)} latest />);
    expect(view.container.querySelector(".card__label")?.textContent).toBe("Cloud resumed");
    expect(view.container.querySelector(".card__error")).toBeNull();
    await view.unmount();
    fake.uninstall();
  });
});
