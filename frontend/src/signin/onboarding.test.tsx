import { act } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { SettingsProvider } from "../frame/SettingsProvider";
import { SECRET_MASK } from "../frame/settingsRecord";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { OnboardingScreen } from "./OnboardingScreen";

const row = (setting_key: string, setting_value: string) => ({ setting_key, setting_value });

let fake: FakeNative;
let view: Rendered;
beforeEach(() => {
  // This shell has no autostart facility; each read says so.
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(async () => {
  await view.unmount();
  fake.uninstall();
  vi.restoreAllMocks();
});

// The command-line tool stores an OpenAI key and a Claude model while the
// onboarding screens are open; the key typed there must not erase them.
it("onboarding stores a typed key beside what another process stored since the page read the settings", async () => {
  fake = installFakeNative({ get_latest_settings: { value: [row("api_choice", "claude"), row("interval", "30")] }, update_settings: { value: null } });
  view = await render(
    <ToastProvider>
      <SettingsProvider>
        <OnboardingScreen onDone={() => {}} />
      </SettingsProvider>
    </ToastProvider>,
  );
  await settle();
  for (let step = 0; step < 4; step++) await act(async () => view.container.querySelector<HTMLButtonElement>(".onboarding__next")?.click());
  fake.answer("get_latest_settings", { value: [row("api_choice", "claude"), row("api_key_open_ai", SECRET_MASK), row("model_claude", "tool-model"), row("interval", "30")] });
  const key = view.container.querySelector<HTMLInputElement>("input[aria-label='Api key']")!;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(key, "sk-typed");
    key.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle();
  expect(fake.callsOf("update_settings")).toEqual([
    { settings: expect.objectContaining({ api_choice: "claude", api_key_claude: "sk-typed", api_key_open_ai: SECRET_MASK, model_claude: "tool-model", interval: "30" }) },
  ]);
});
