import { afterEach, describe, expect, it } from "vitest";
import App from "../App";
import { installFakeNative } from "../native/fakeNative";
import { render, settle } from "../testing/render";
import { answerOutcome, rejectionOutcome, testPageRequested, type AppCommand } from "./testPage";

describe("the app-automation test page", () => {
  afterEach(() => window.history.replaceState(null, "", "/"));

  it.each([
    ["?chromeAutomation=true", true],
    ["?chromeAutomation=false", false],
    ["?chromeAutomation=TRUE", false],
    ["", false],
  ])("is chosen by %j: %s", (search, chosen) => {
    expect(testPageRequested(search)).toBe(chosen);
  });

  it("replaces everything else, sign-in included, in a build that has it", async () => {
    const fake = installFakeNative();
    window.history.replaceState(null, "", "/?chromeAutomation=true");
    const view = await render(<App />);
    await settle();
    expect(view.container.querySelector("h1")?.textContent).toBe("App Automation");
    expect(view.container.querySelector(".gate, .main-screen")).toBeNull();
    await view.unmount();
    fake.uninstall();
  });

  it.each<[string, AppCommand, unknown, { title: string; description: string }]>([
    ["a text answer", "launch_app", "Launched Notes", { title: "Success", description: "Launched Notes" }],
    ["a successful launch", "launch_app", { success: true, message: "Notes is running" }, { title: "Success", description: "Notes is running" }],
    ["an unsuccessful launch", "launch_app", { success: false, message: "No such app" }, { title: "Error", description: "No such app" }],
    ["elements found", "get_app_actionable_elements", { success: true, message: "[...]" }, { title: "Success", description: "Retrieved Notes UI elements" }],
    ["an answer of no shape", "perform_random_app_action", null, { title: "Error", description: "" }],
  ])("presents %s", (_name, cmd, answer, expected) => {
    const outcome = answerOutcome(cmd, "Notes", answer);
    expect(outcome).toMatchObject(expected);
    expect(outcome.result).toBe(JSON.stringify(answer, null, 2));
  });

  it.each<[AppCommand, string]>([
    ["launch_app", "Failed to launch app: gone"],
    ["get_app_actionable_elements", "Failed to get Notes UI elements: gone"],
    ["perform_random_app_action", "Failed to perform random action: gone"],
  ])("reports a rejected %s", (cmd, description) => {
    expect(rejectionOutcome(cmd, "Notes", "gone")).toEqual({ result: '"gone"', title: "Error", description });
  });
});
