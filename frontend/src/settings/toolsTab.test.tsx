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
    [true, "held to the workspace folder by the kernel"],
    [false, "Commands run without confinement on this computer"],
  ])("says whether the kernel confines the commands (%s)", async (confined, text) => {
    fake = installFakeNative({
      get_detected_cli_tools: { value: [] },
      get_terminal_permissions: { value: { security_mode: "Allowlist", kernel_confinement: confined } },
    });
    view = await render(<ToolsTab />);
    await settle();
    expect(view.container.textContent).toContain(text);
    expect(view.container.querySelector("[role=status]") !== null).toBe(!confined);
  });
});
