import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AutomationStore, useAutomationStore, type RecordingStop } from "../automation/AutomationStore";
import { DEFAULT_SETTINGS } from "../frame/settingsRecord";
import { installFakeNative } from "../native/fakeNative";
import { render, settle } from "../testing/render";
import { ToastProvider, useToast } from "../ui/Toasts";
import { RecordingProgress } from "./RecordingProgress";
import { RecordingProgressOverlay } from "./RecordingProgressOverlay";
import { createRecordingFlow, missingRecordingKey, type RecordingFlow } from "./taskRecording";

describe("the key a recording needs", () => {
  it.each([
    ["openai", "", true],
    ["openai", "••••••••", false],
    ["openai", "sk-local", false],
    ["claude", "", false],
    ["proxy", "", false],
  ])("provider %s with key %j is missing: %s", (api_choice, api_key_open_ai, missing) => {
    expect(missingRecordingKey({ api_choice, api_key_open_ai })).toBe(missing);
  });
});

describe("starting and stopping a recorded task", () => {
  function flow(over: { key?: string; started?: boolean; stopped?: RecordingStop; failed?: boolean } = {}) {
    const deps = {
      settings: () => ({ ...DEFAULT_SETTINGS, api_choice: "openai", api_key_open_ai: over.key ?? "••••••••" }),
      startRecording: vi.fn(async () => over.started ?? true),
      stopRecording: vi.fn(async () => over.stopped ?? "stopped"),
      recordingFailed: () => over.failed ?? false,
      toggleRecording: vi.fn(),
      openSettings: vi.fn(),
      toast: vi.fn(),
    };
    return { deps, flow: createRecordingFlow(deps) };
  }
  const toastTitles = (toast: ReturnType<typeof vi.fn>) => toast.mock.calls.map(([t]) => `${t.title} / ${t.description} (${t.status}, ${t.duration})`);

  it("opens Settings and starts nothing without an OpenAI key", async () => {
    const { deps, flow: f } = flow({ key: "" });
    await f.start("Export", "Export the report");
    expect(deps.startRecording).not.toHaveBeenCalled();
    expect(deps.toggleRecording).not.toHaveBeenCalled();
    expect(deps.openSettings).toHaveBeenCalledOnce();
    expect(toastTitles(deps.toast)).toEqual(["API key not provided / Provide the necessary keys in Settings to continue (error, 5000)"]);
  });

  it.each([
    ["a start", true, 'Recording started / Recording "Export" - perform the actions you want to automate (info, 5000)', [true]],
    ["a refused start", false, "Error / Failed to start recording (error, 3000)", []],
  ])("%s", async (_name, started, toast, toggled) => {
    const { deps, flow: f } = flow({ started });
    await f.start("Export", "Export the report");
    expect(deps.startRecording).toHaveBeenCalledWith("Export the report", "Export");
    expect(deps.toggleRecording.mock.calls.map(([on]) => on)).toEqual(toggled);
    expect(toastTitles(deps.toast)).toEqual([toast]);
  });

  it.each<[string, RecordingStop, boolean, string[], boolean[]]>([
    ["a stop", "stopped", false, ["Recording completed / Your task has been saved (success, 3000)"], [false]],
    ["a refused stop", "refused", false, ["Error / Failed to stop recording (error, 3000)"], []],
    ["a stop whose recording made no plan leaves the failure to its report", "stopped", true, [], [false]],
  ])("%s", async (_name, stopped, failed, toasts, toggled) => {
    const { deps, flow: f } = flow({ stopped, failed });
    await f.stop();
    expect(deps.toggleRecording.mock.calls.map(([on]) => on)).toEqual(toggled);
    expect(toastTitles(deps.toast)).toEqual(toasts);
  });
});

// The main screen's wiring of the flow to the store, with the processing's report beside it.
function Recorder({ flowOut }: { flowOut: { current?: RecordingFlow } }) {
  const store = useAutomationStore();
  const toast = useToast();
  flowOut.current = createRecordingFlow({
    settings: () => DEFAULT_SETTINGS,
    startRecording: store.startRecording,
    stopRecording: store.stopRecording,
    recordingFailed: () => store.recordingFailure() !== null,
    toggleRecording: () => {},
    openSettings: () => {},
    toast,
  });
  return <RecordingProgress />;
}

describe("a recording that captured nothing", () => {
  it("says so once, with no success beside it; the next good one is a success again", async () => {
    const fake = installFakeNative({ start_recording_automation: { value: null }, get_automation_by_id: { value: { id: 5, name: "Export" } } });
    const processed = (error?: string) => () => {
      fake.emit("recording_status", { isRecording: false, isProcessing: true, automationId: 5 });
      fake.emit("recording_status", { isRecording: false, isProcessing: false, automationId: 5, ...(error ? { error } : {}) });
      return 5;
    };
    fake.answer("stop_recording_automation", processed("LLM processing failed: No activity logs found for automation 5"));
    const flow: { current?: RecordingFlow } = {};
    const view = await render(
      <ToastProvider>
        <AutomationStore>
          <Recorder flowOut={flow} />
        </AutomationStore>
      </ToastProvider>,
    );
    const toasts = () => [...view.container.querySelectorAll(".toast")].map((t) => t.textContent);
    await act(() => flow.current!.start("Export", "Export the report"));
    await act(() => flow.current!.stop());
    await settle();
    expect(toasts().filter((t) => !t?.startsWith("Recording started"))).toEqual(['Nothing was recordedNo actions were captured between the start and the stop, so "Export" was saved as a placeholder task plan.']);

    fake.answer("stop_recording_automation", processed());
    await act(() => flow.current!.start("Export", "Export the report"));
    await act(() => flow.current!.stop());
    await settle();
    expect(toasts().at(-1)).toBe("Recording completedYour task has been saved");
    await view.unmount();
    fake.uninstall();
  });
});

describe("the processing overlay on the page clock", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("cycles its stages and fills the bar up to 90", async () => {
    const view = await render(<RecordingProgressOverlay />);
    const title = () => view.container.querySelector("h2")?.textContent;
    const bar = () => Number(view.container.querySelector("[role=progressbar]")?.getAttribute("aria-valuenow"));
    const advance = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

    expect([title(), bar()]).toEqual(["Analyzing Your Actions", 0]);
    await advance(299);
    expect(bar()).toBe(0);
    await advance(1);
    expect(bar()).toBe(2);
    const seen: [number, string | null | undefined, number][] = [];
    for (const at of [2999, 3000, 6000, 9000, 12000, 13499, 13500, 14000, 17000, 60000]) {
      await advance(at - (seen.at(-1)?.[0] ?? 300));
      seen.push([at, title(), bar()]);
    }
    expect(seen).toEqual([
      [2999, "Analyzing Your Actions", 18],
      [3000, "Creating Action Script", 20],
      [6000, "Identifying Key Elements", 40],
      [9000, "Generating Smart Questions", 60],
      [12000, "Finalizing Your Task", 80],
      [13499, "Finalizing Your Task", 88],
      [13500, "Finalizing Your Task", 90],
      [14000, "Analyzing Your Actions", 90],
      [17000, "Creating Action Script", 90],
      [60000, expect.any(String), 90],
    ]);
    await view.unmount();
  });

  it("keeps focus and cannot be closed", async () => {
    const outside = document.body.appendChild(document.createElement("button"));
    const view = await render(<RecordingProgressOverlay />);
    const box = view.container.querySelector<HTMLElement>("[role=alertdialog]");
    expect(document.activeElement).toBe(box);
    await act(async () => outside.focus());
    expect(document.activeElement).toBe(box);
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    box?.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(true);
    expect(view.container.querySelector("[role=alertdialog]")).not.toBeNull();
    await view.unmount();
    outside.remove();
  });
});
