import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { CloudBrowserViewer } from "./CloudBrowserViewer";

describe("cloud browser viewer", () => {
  let fake: FakeNative;
  let view: Rendered | undefined;
  beforeEach(() => {
    fake = installFakeNative({ get_deployment_values: { value: { viewerUrls: ["https://*.viewer.example.net"] } } });
  });
  afterEach(async () => {
    await view?.unmount();
    fake.uninstall();
    vi.restoreAllMocks();
  });

  const mount = async () => {
    view = await render(<CloudBrowserViewer runId="42" address="10.0.0.5" hostname={null} onHide={() => {}} />);
    await settle();
    return view;
  };
  const frame = () => view?.container.querySelector("iframe") ?? null;
  const click = async (label: string) => {
    const button = [...(view?.container.querySelectorAll("button") ?? [])].find((b) => b.textContent?.includes(label) || b.title === label);
    await act(async () => button?.click());
    await settle();
  };

  it("embeds an allowed address sandboxed, reading the clipboard only while the user drives", async () => {
    fake.answer("get_dcv_connection_url", { value: { url: "https://vm1.viewer.example.net/?s=1" } });
    await mount();
    expect(new Set(fake.callsOf("get_dcv_connection_url").map((a) => a.proxyExecutionRunId))).toEqual(new Set(["42"]));
    expect(frame()?.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin allow-forms allow-pointer-lock");
    expect(frame()?.getAttribute("allow")).toBe("clipboard-write; fullscreen");
    await click("Take control");
    expect(view?.container.textContent).toContain("You're driving · 10.0.0.5");
    expect(frame()?.getAttribute("allow")).toBe("clipboard-read; clipboard-write; fullscreen");
  });

  it.each<[string, unknown, string]>([
    ["an address outside the viewer hosts", { value: { url: "https://evil.example.com/" } }, "not one of this app's viewer hosts"],
    ["no address yet", { value: { url: null } }, "DCV viewer URL not yet available"],
    ["a failed fetch", { error: "Cloud run 42 not found" }, "Cloud run 42 not found"],
  ])("%s shows the failure view with Retry", async (_name, answer, shown) => {
    fake.answer("get_dcv_connection_url", answer as { value: unknown });
    await mount();
    expect(frame()).toBeNull();
    expect(view?.container.textContent).toContain(shown);
    fake.answer("get_dcv_connection_url", { value: { url: "https://vm1.viewer.example.net/" } });
    await click("Retry");
    expect(frame()?.getAttribute("src")).toBe("https://vm1.viewer.example.net/");
  });

  it("logs stop and resume failures without leaving the panel", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.answer("get_dcv_connection_url", { value: { url: "https://vm1.viewer.example.net/" } });
    await mount();
    await click("Stop the cloud run");
    await click("Take control");
    await click("Resume agent");
    expect(console.error).toHaveBeenCalledWith("Failed to stop cloud execution", "stop_cloud_execution is not available yet");
    expect(console.error).toHaveBeenCalledWith("Failed to resume agent after takeover", "complete_cloud_takeover is not available yet");
    expect(view?.container.textContent).toContain("You're driving");
  });
});
