import { afterEach, describe, expect, it } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { ToolsTab } from "./ToolsTab";

describe("the tools tab", () => {
  let fake: FakeNative;
  let view: Rendered;
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
  });

  it.each([
    [true, null, "they cannot change anything outside it"],
    [false, "the kernel offers no Landlock", "Commands run without confinement (the kernel offers no Landlock): the agent asks"],
    [false, "the kernel offers no Landlock", "any other program runs as your allowlist lets it"],
    [false, "the workspace folder /home/me is the home folder", "Commands run without confinement (the workspace folder /home/me is the home folder)"],
  ])("says whether the kernel confines the commands, and why not (%s, %s)", async (confined, reason, text) => {
    fake = installFakeNative({
      get_detected_cli_tools: { value: [] },
      get_terminal_permissions: {
        value: { security_mode: "Allowlist", kernel_confinement: confined, kernel_confinement_reason: reason },
      },
    });
    view = await render(<ToolsTab />);
    await settle();
    expect(view.container.textContent).toContain(text);
    expect(view.container.querySelector("[role=status]") !== null).toBe(!confined);
  });

  // Where the kernel refuses a user namespace, only content outside is held.
  it("says when modes and times outside the workspace are not held", async () => {
    fake = installFakeNative({
      get_detected_cli_tools: { value: [] },
      get_terminal_permissions: {
        value: {
          security_mode: "Allowlist",
          kernel_confinement: true,
          kernel_confinement_reason: null,
          kernel_holds_metadata: false,
          kernel_metadata_reason: "the kernel refuses a user namespace: Operation not permitted",
        },
      },
    });
    view = await render(<ToolsTab />);
    await settle();
    const text = view.container.textContent ?? "";
    expect(text).toContain("(the kernel refuses a user namespace: Operation not permitted) the modes and times of files outside it are not held");
    expect(text).not.toContain("they cannot change anything outside it");
    expect(text).toContain("extended attributes, ACLs and flags, and they can read the program's own files");
    expect(view.container.querySelector("[role=status]")).not.toBeNull();
  });

  // A policy file it does not believe fails closed, and the page says why.
  // A distrusted file in Deny mode stays Deny: the page must not promise questions then.
  const reason = "the terminal policy file /home/me/.vestrel/terminal-permissions.json is not trusted: others can write it";
  it.each([
    ["AskAll", reason, "The agent asks you before every command that is not on the blocklist"],
    ["Deny", reason, "The agent runs no command"],
    ["AskAll", null, null],
  ])("says why the policy file is not believed (%s, %s)", async (security_mode, why, says) => {
    fake = installFakeNative({
      get_detected_cli_tools: { value: [] },
      get_terminal_permissions: {
        value: { security_mode, kernel_confinement: true, policy_distrusted_reason: why },
      },
    });
    view = await render(<ToolsTab />);
    await settle();
    const alert = view.container.querySelector("[role=alert]");
    expect(alert !== null).toBe(says !== null);
    if (says) {
      expect(alert?.textContent).toContain(says);
      expect(alert?.textContent).toContain(`no change to the policy that could let more commands run is taken, and nothing is saved over the policy file: ${why}.`);
    }
  });

  // A change the file does not hold (its save failed, the file is not believed, or it no longer parses) is said to last only until the end.
  it.each([
    ["Not saved: " + reason, "Changes to the terminal policy are not saved to its file, so they last only until Vestrel ends: Not saved: " + reason + "."],
    [null, null],
  ])("says when changes are not saved (%s)", async (unsaved, says) => {
    fake = installFakeNative({
      get_detected_cli_tools: { value: [] },
      get_terminal_permissions: {
        value: { security_mode: "Deny", kernel_confinement: true, policy_distrusted_reason: null, unsaved_change_reason: unsaved },
      },
    });
    view = await render(<ToolsTab />);
    await settle();
    const alerts = [...view.container.querySelectorAll("[role=alert]")].map((alert) => alert.textContent);
    expect(alerts).toEqual(says ? [says] : []);
  });

  // The folder the policy holds commands to, as its default_cwd names it.
  it.each([
    [null, "~/Vestrel"],
    ["~/Documents", "~/Documents"],
    ["/srv/work", "/srv/work"],
  ])("names the policy's workspace (%s)", async (default_cwd, shown) => {
    fake = installFakeNative({
      get_detected_cli_tools: { value: [] },
      get_terminal_permissions: { value: { security_mode: "Allowlist", kernel_confinement: true, default_cwd } },
    });
    view = await render(<ToolsTab />);
    await settle();
    expect(view.container.textContent).toContain(`files outside its workspace folder (${shown}).`);
  });
});
