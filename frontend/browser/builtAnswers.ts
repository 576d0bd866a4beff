// The stand-in's answers for commands the native side already has; the
// contract test compares their shape with the real answers.
export const BUILT_ANSWERS = {
  get_latest_settings: { value: [{ setting_key: "interval", setting_value: "20" }] },
  update_settings: { value: null },
};

const EMPTY_PAGE = { value: { data: [], total: 0 } };

// An empty library: the main screen as a new user first sees it.
export const START_ANSWERS = {
  ...BUILT_ANSWERS,
  get_automations_paginated: EMPTY_PAGE,
  get_automation_history: { value: [] },
  get_execution_history_paginated: EMPTY_PAGE,
  get_all_schedules: { value: [] },
  check_accessibility_permissions: { value: true },
  start_keyboard_monitoring: { value: "Keyboard monitoring started" },
  get_all_skills: { value: [] },
};

// What the settings tabs fetch when the modal opens, with nothing stored yet.
export const SETTINGS_TAB_ANSWERS = {
  get_usage_stats: { value: {} },
  get_usage_history: { value: [] },
  get_terminal_permissions: { value: { security_mode: "Allowlist", kernel_confinement: true } },
};
