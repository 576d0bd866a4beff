import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { ShareTaskDialog } from "./ShareTaskDialog";

const PLAN = { id: 4, name: "Weekly report", objective: "Mail the numbers", nl_description: "Every Monday", steps: [{ description: "Open the sheet" }] };

describe("share dialog", () => {
  let fake: FakeNative;
  let view: Rendered;
  let answer: { status: number; body: unknown };
  let sent: { url: string; body: unknown; authorization: string | undefined }[];
  beforeEach(async () => {
    sent = [];
    answer = { status: 200, body: { data: { shareToken: "tok 9" } } };
    localStorage.setItem("authToken", "secret");
    fake = installFakeNative({
      get_deployment_values: { value: { communityUrl: "https://community.example.net", websiteUrl: "https://www.example.net/" } },
      get_automation_script: { value: PLAN },
    });
    vi.stubGlobal("fetch", async (input: string, init: RequestInit) => {
      sent.push({ url: input, body: JSON.parse(String(init.body)), authorization: (init.headers as Record<string, string>).Authorization });
      return new Response(JSON.stringify(answer.body), { status: answer.status });
    });
    view = await render(<ToastProvider><ShareTaskDialog planId={4} onClose={() => {}} /></ToastProvider>);
    for (let i = 0; i < 4; i++) await settle();
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
    localStorage.clear();
    vi.unstubAllGlobals();
  });

  const type = (value: string) =>
    act(async () => {
      const input = view.container.querySelector<HTMLInputElement>("input[placeholder='Enter your name or alias']")!;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(input, value);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
  const share = async () => {
    await act(async () => [...view.container.querySelectorAll("button")].find((b) => b.textContent === "Share")?.click());
    for (let i = 0; i < 4; i++) await settle();
  };

  it("asks for a display name before sending anything", async () => {
    await type("   ");
    await share();
    expect(sent).toEqual([]);
    expect(view.container.ownerDocument.body.textContent).toContain("Please enter a display name");
  });

  it("shares the plan's steps and links to the web site, not to this page", async () => {
    await type(" Ana ");
    await share();
    expect(sent).toEqual([
      {
        url: "https://community.example.net/api/automations/share",
        authorization: "Bearer secret",
        body: { shareName: "Ana", automationName: "Weekly report", objective: "Mail the numbers", nlDescription: "Every Monday", generalizedScript: '{"steps":[{"description":"Open the sheet"}]}', category: "general", visibility: "private" },
      },
    ]);
    expect(document.querySelector<HTMLInputElement>(".share-form__link input")?.value).toBe("https://www.example.net/share/tok%209");
    expect(document.body.textContent).toContain("Only people with this link can access your task");
  });

  it("names a moderation refusal as such", async () => {
    answer = { status: 422, body: { error: "Content moderation failed", message: "contains an address" } };
    await type("Ana");
    await share();
    expect(document.body.textContent).toContain("Task Rejected");
    expect(document.body.textContent).toContain("contains an address");
    expect(document.querySelector(".share-form__link")).toBeNull();
  });
});
