import { invoke } from "../native/bridge";

// The shell's OS autostart facility, reached as shell commands; a shell
// without it rejects each call.
export const autostart = {
  isEnabled: () => invoke<boolean>("plugin:autostart|is_enabled"),
  enable: () => invoke<void>("plugin:autostart|enable"),
  disable: () => invoke<void>("plugin:autostart|disable"),
};
