import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AutomationStore } from "../automation/AutomationStore";
import { RecordingProvider } from "../frame/RecordingProvider";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { Sidebar, type Panel } from "./Sidebar";

const noop = () => {};

describe("sidebar", () => {
  let fake: FakeNative;
  let view: Rendered;
  const schedulePlan = vi.fn();
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(noop);
    fake = installFakeNative({ get_automations_paginated: { pages: [{ id: 3, name: "Sort my mail" }] } });
    schedulePlan.mockReset();
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
    vi.restoreAllMocks();
  });

  const show = async (panel: Panel, remote: { online: boolean } | null) => {
    view = await render(
      <ToastProvider>
        <RecordingProvider>
          <AutomationStore>
            <Sidebar
              panel={panel}
              setPanel={noop}
              clearAll={noop}
              selectedRun={null}
              openRun={noop}
              selectPlan={noop}
              scheduled={new Set()}
              onRecordButton={noop}
              skillList={null}
              schedulePlan={schedulePlan}
              sharePlan={noop}
              deletePlan={noop}
              remote={remote}
            />
          </AutomationStore>
        </RecordingProvider>
      </ToastProvider>,
    );
    await settle();
  };
  const remoteLine = () => view.container.querySelector(".sidebar__remote")?.textContent ?? null;

  it.each<[string, { online: boolean } | null, string | null]>([
    ["online while the relay is connected", { online: true }, "Remote AccessOnline"],
    ["connecting until then", { online: false }, "Remote AccessConnecting..."],
    ["absent while remote access is not allowed", null, null],
  ])("shows the Remote Access line %s", async (_name, remote, line) => {
    await show("history", remote);
    expect(remoteLine()).toBe(line);
  });

  it("offers Schedule in a task plan's menu, for that plan", async () => {
    await show("tasks", null);
    const menu = view.container.querySelector<HTMLButtonElement>('[aria-label="Options for Sort my mail"]');
    await act(async () => menu?.click());
    const items = [...view.container.querySelectorAll<HTMLButtonElement>("[role=menuitem]")];
    expect(items.map((i) => i.textContent)).toEqual(["Schedule", "Share", "Delete"]);
    await act(async () => items[0].click());
    expect(schedulePlan).toHaveBeenCalledWith({ id: 3, name: "Sort my mail" });
  });
});
