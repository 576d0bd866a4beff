import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { mountHook, render, settle, type Rendered } from "../testing/render";
import { AutomationStore, useAutomationStore, type ScriptForm } from "./AutomationStore";
import { filterHistory } from "./historyFilter";
import { nextIndex } from "./listKeys";
import type { RunRecord } from "./types";
import { useCurrentRun } from "./useCurrentRun";

const plans = (count: number) => Array.from({ length: count }, (_, i) => ({ id: i + 1, name: `Plan ${i + 1}` }));

const pagesOf = (count: number) => ({ pages: plans(count) });

async function mountStore() {
  const { value, view } = await mountHook(useAutomationStore, (probe) => <AutomationStore>{probe}</AutomationStore>);
  return { store: value, view };
}

describe("AutomationStore", () => {
  let fake: FakeNative;
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    fake.uninstall();
    vi.restoreAllMocks();
  });

  it("loads 45 plans as 20, 40 and 45, then asks no more", async () => {
    fake = installFakeNative({ get_automations_paginated: pagesOf(45) });
    const { store, view } = await mountStore();
    const lengths = [store().automations.length];
    for (let i = 0; i < 3; i++) {
      await act(() => store().loadMoreAutomations());
      lengths.push(store().automations.length);
    }
    expect(lengths).toEqual([20, 40, 45, 45]);
    expect(store().hasMoreAutomations).toBe(false);
    // StrictMode loads the first page twice at mount.
    expect(fake.callsOf("get_automations_paginated").map((a) => a.offset).slice(-3)).toEqual([0, 20, 40]);
    await view.unmount();
  });

  it("asks once when loading more twice at the same time", async () => {
    fake = installFakeNative({ get_automations_paginated: pagesOf(45) });
    const { store, view } = await mountStore();
    const atMount = fake.callsOf("get_automations_paginated").length;
    await act(() => Promise.all([store().loadMoreAutomations(), store().loadMoreAutomations()]));
    expect(fake.callsOf("get_automations_paginated")).toHaveLength(atMount + 1);
    await view.unmount();
  });

  it("with no command built yet the list is empty and plays report false", async () => {
    fake = installFakeNative();
    const { store, view } = await mountStore();
    expect(store().automations).toEqual([]);
    await expect(act(() => store().playAutomation(1))).resolves.toBe(false);
    expect(store().isPlaying).toBe(false);
    await view.unmount();
  });

  it("plays with the keys the native side takes and follows the run events", async () => {
    fake = installFakeNative({ play_automation: { value: null } });
    const { store, view } = await mountStore();
    await act(() => store().playAutomation(4, "", true));
    expect(fake.callsOf("play_automation")).toEqual([{ automationId: 4, additionalInstructions: "", agentMode: true }]);
    expect(store().isPlaying).toBe(true);
    await act(async () => fake.emit("automation_stopped", {}));
    expect(store().isPlaying).toBe(false);
    await view.unmount();
  });

  it("saves a script with the steps it was loaded with", async () => {
    const steps = [{ id: 1, action: "click", target: "OK", description: "", params: {} }];
    const script = { id: 3, name: "Plan 3", objective: "o", nl_description: null, steps, additional_instructions: null, created_at: "c", updated_at: "u" };
    fake = installFakeNative({
      get_automations_paginated: pagesOf(5),
      get_automation_script: { value: script },
      get_automation_by_id: { value: { id: 3, name: "Plan 3", objective: "stored", nl_description: "d" } },
      update_automation_script: { value: null },
    });
    const { store, view } = await mountStore();
    await act(async () => store().selectAutomation(3));
    await settle();
    const loaded = store().automationScript!;
    expect(loaded).toMatchObject({ objective: "stored", nl_description: "d", steps });
    await expect(act(() => store().saveAutomationScript(loaded, loaded))).resolves.toEqual({ changedElsewhere: false });
    expect(fake.callsOf("update_automation_script")[0]).toMatchObject({ automationId: 3, script: { id: 3, steps } });
    await view.unmount();
  });

  // A run re-plans the plan while its editor is open: the new plan and steps
  // stay unless the user edited that field too, which is then said.
  it.each<[string, Partial<ScriptForm>, Record<string, unknown>, boolean]>([
    ["a rename keeps the new plan and steps", { name: "Sort my mail" }, { name: "Sort my mail", nl_description: "1. re-planned", steps: [{ id: 2 }] }, false],
    ["an edited plan is saved over the new one and said", { nl_description: "1. mine" }, { name: "Plan 3", nl_description: "1. mine", steps: [{ id: 2 }] }, true],
    ["with nothing edited the plan is written as stored now", {}, { name: "Plan 3", objective: "o", nl_description: "1. re-planned" }, false],
  ])("re-planned while edited: %s", async (_name, typed, written, changedElsewhere) => {
    const script = { id: 3, name: "Plan 3", objective: "o", nl_description: null, steps: [{ id: 1 }], additional_instructions: null, created_at: "c", updated_at: "u" };
    fake = installFakeNative({
      get_automations_paginated: pagesOf(5),
      get_automation_script: { value: script },
      get_automation_by_id: { value: { id: 3, name: "Plan 3", objective: "o", nl_description: null } },
      update_automation_script: { value: null },
    });
    const { store, view } = await mountStore();
    await act(async () => store().selectAutomation(3));
    await settle();
    const opened = store().automationScript!;
    fake.answer("get_automation_script", { value: { ...script, nl_description: "1. re-planned", steps: [{ id: 2 }], updated_at: "u2" } });
    fake.answer("get_automation_by_id", { value: { id: 3, name: "Plan 3", objective: "o", nl_description: "1. re-planned" } });
    const form = { name: opened.name, objective: opened.objective ?? "", nl_description: opened.nl_description ?? "", ...typed };
    await expect(act(() => store().saveAutomationScript(form, opened))).resolves.toEqual({ changedElsewhere });
    expect(fake.callsOf("update_automation_script")[0]).toMatchObject({ automationId: 3, script: written });
    expect(store().automationScript).toMatchObject(written);
    await view.unmount();
  });

  it("a renamed plan has its new name in the list before the lists reload", async () => {
    const script = { id: 3, name: "Plan 3", objective: "o", nl_description: null, steps: [], additional_instructions: null, created_at: "c", updated_at: "u" };
    fake = installFakeNative({
      get_automations_paginated: pagesOf(5),
      get_automation_script: { value: script },
      get_automation_by_id: { value: { id: 3, name: "Plan 3", objective: "o" } },
      update_automation_script: { value: null },
    });
    const { store, view } = await mountStore();
    await act(async () => store().selectAutomation(3));
    await settle();
    fake.answer("get_automations_paginated", { never: true });
    await act(() => store().saveAutomationScript({ ...store().automationScript!, name: "Sort my mail" }, store().automationScript!));
    expect(store().automations.map((p) => p.name)).toEqual(["Plan 1", "Plan 2", "Sort my mail", "Plan 4", "Plan 5"]);
    await view.unmount();
  });

  it("a finished recording reloads the lists and selects the plan only once processed", async () => {
    fake = installFakeNative({ get_automations_paginated: pagesOf(3), get_automation_script: { never: true } });
    const { store, view } = await mountStore();
    const atMount = fake.callsOf("get_automations_paginated").length;
    await act(async () => fake.emit("recording_status", { isRecording: false, isProcessing: true, automationId: 2 }));
    expect(store().selectedAutomationId).toBeNull();
    expect(store().isProcessingRecording).toBe(true);
    await act(async () => fake.emit("recording_status", { isRecording: false, isProcessing: false, automationId: 2 }));
    expect(store().selectedAutomationId).toBe(2);
    expect(fake.callsOf("get_automations_paginated")).toHaveLength(atMount + 2);
    await view.unmount();
  });
});

const record = (id: number, name: string | null, instructions: string | null, automation_id = id): RunRecord => ({
  run: { id, automation_id, status: "completed", started_at: "", completed_at: null, completion_message: null, error_message: null, clipboard: null, additional_instructions: instructions },
  steps: [],
  automation_name: name,
});

describe("history filter", () => {
  const runs = [record(1, "Weekly report", null), record(2, null, "[Role: Analyst]\nUse the EXPORT folder"), record(3, "Mail", null, 9)];
  const names = (list: RunRecord[]) => list.map((r) => r.run.id);
  it.each<[string, string, boolean, number[]]>([
    ["no search shows all", "", false, [1, 2, 3]],
    ["a renamed plan is found by its new name, not the run's old copy", "renamed", false, [1]],
    ["a word of the name, any case", "REPORT", false, [1]],
    ["a word only in the instructions", "export", false, [2]],
    ["the plan's name from the list", "plan two", false, [2]],
    ["scheduled only", "", true, [3]],
  ])("%s", (_name, search, scheduledOnly, expected) => {
    expect(names(filterHistory(runs, search, scheduledOnly, new Set([9]), (id) => ({ 1: "Renamed report", 2: "Plan two" } as Record<number, string>)[id]))).toEqual(expected);
  });
});

describe("arrow keys", () => {
  it.each<[number, number, "ArrowDown" | "ArrowUp", number]>([
    [-1, 3, "ArrowDown", 0],
    [-1, 3, "ArrowUp", 2],
    [2, 3, "ArrowDown", 0],
    [0, 3, "ArrowUp", 2],
    [1, 3, "ArrowDown", 2],
    [-1, 0, "ArrowDown", -1],
  ])("from %i of %i, %s goes to %i", (current, count, key, expected) => {
    expect(nextIndex(current, count, key)).toBe(expected);
  });
});

// A follow-up reopens a finished run and ends it again; what is shown of the
// open run follows the stored row on the events the history list reloads on.
describe("the open run as stored now", () => {
  let fake: FakeNative;
  let view: Rendered | undefined;
  beforeEach(() => {
    view = undefined;
  });
  afterEach(async () => {
    await view?.unmount();
    fake.uninstall();
    vi.restoreAllMocks();
    vi.useRealTimers();
  });
  const FINISHED = { ...record(41, "Sign up", null, 1), run: { ...record(41, "Sign up", null, 1).run, started_at: "2026-06-01T08:00:00Z", completed_at: "2026-06-01T08:05:00Z" } };
  const stored = (status: string, completed_at: string | null) => ({ value: { run: { id: 41, automation_id: 1, status, started_at: "2026-06-01T08:00:00Z", completed_at }, steps: [] } });
  let shown: RunRecord | null = null;
  function Probe({ opened }: { opened: RunRecord | null }) {
    shown = useCurrentRun(opened);
    return null;
  }
  const open = async (opened: RunRecord | null) => {
    if (view) await view.rerender(<Probe opened={opened} />);
    else view = await render(<Probe opened={opened} />);
    await settle();
  };
  const status = () => [shown?.run.status, shown?.run.completed_at];
  const emit = (event: string, payload: unknown = {}) => act(async () => fake.emit(event, payload));

  it("follows a follow-up from its start to its stop, and back to the copy of a run opened again", async () => {
    fake = installFakeNative({ get_execution_details_command: stored("running", null) });
    await open(FINISHED);
    expect(status()).toEqual(["completed", "2026-06-01T08:05:00Z"]);
    await emit("automation_started", { automationId: 1, execution_run_id: 41, isContinuation: true });
    await expect.poll(status).toEqual(["running", null]);
    fake.answer("get_execution_details_command", stored("stopped", "2026-06-01T09:00:00Z"));
    await emit("automation_stopped");
    await expect.poll(status).toEqual(["stopped", "2026-06-01T09:00:00Z"]);
    expect(fake.callsOf("get_execution_details_command").at(-1)).toEqual({ executionRunId: 41 });
    // The list's newer copy, opened again, is shown as it is.
    const other = { ...record(7, "Other", null), run: { ...record(7, "Other", null).run, status: "failed" } };
    await open(other);
    expect(status()).toEqual(["failed", null]);
  });

  it("keeps the answer of the newest read when an older one arrives later", async () => {
    fake = installFakeNative({ get_execution_details_command: { ...stored("running", null), delayMs: 100 } });
    await open(FINISHED);
    await emit("automation_started");
    fake.answer("get_execution_details_command", stored("stopped", "2026-06-01T09:00:00Z"));
    await emit("playback_status", { isPlaying: false });
    await act(() => new Promise((resolve) => setTimeout(resolve, 200)));
    expect(status()).toEqual(["stopped", "2026-06-01T09:00:00Z"]);
  });

  // The command-line tool continues the open run: this window hears no event.
  it("reads the open run again within 5 s while it is open, and not once it is closed", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    fake = installFakeNative({ get_execution_details_command: stored("running", null) });
    await open(FINISHED);
    await act(async () => vi.advanceTimersByTime(5000));
    await settle();
    expect(status()).toEqual(["running", null]);
    fake.answer("get_execution_details_command", stored("completed", "2026-06-01T09:00:00Z"));
    await act(async () => vi.advanceTimersByTime(5000));
    await settle();
    expect(status()).toEqual(["completed", "2026-06-01T09:00:00Z"]);
    await open(null);
    const reads = fake.callsOf("get_execution_details_command").length;
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(fake.callsOf("get_execution_details_command")).toHaveLength(reads);
  });

  it("keeps what it shows when the run cannot be read", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    fake = installFakeNative({ get_execution_details_command: { error: "Execution run 41 not found" } });
    await open(FINISHED);
    await emit("automation_completed");
    expect(status()).toEqual(["completed", "2026-06-01T08:05:00Z"]);
    expect(console.warn).toHaveBeenCalled();
  });
});
