import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import App from "./App";
import { forgetDeploymentValues } from "./native/deployment";
import { installFakeNative, type FakeNative } from "./native/fakeNative";
import { render, settle } from "./testing/render";

describe("the page under StrictMode", () => {
  let fake: FakeNative;
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    // A local install that went through onboarding before.
    window.localStorage.setItem("onboardingCompleted", "true");
  });
  afterEach(() => {
    window.localStorage.clear();
    forgetDeploymentValues();
    fake.uninstall();
    vi.restoreAllMocks();
  });

  it("shows one card for one native event", async () => {
    fake = installFakeNative();
    const view = await render(<App />);
    await settle();
    await act(async () => fake.emit("user_takeover_required", { instructions: "Sign in to the bank" }));
    expect(view.container.querySelectorAll("[data-type=takeover_request]")).toHaveLength(1);
    await act(async () => fake.emit("clarification_required", { question: "Which account?" }));
    expect(view.container.querySelectorAll("[data-type=clarification_ask]")).toHaveLength(1);
    // The older card stops taking input once another follows it.
    expect(view.container.textContent).not.toContain("I've completed the action - resume agent");
    await view.unmount();
  });
});
