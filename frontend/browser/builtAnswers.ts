// The stand-in's answers for commands the native side already has; the
// contract test compares their shape with the real answers.
export const BUILT_ANSWERS = {
  get_latest_settings: { value: [{ setting_key: "interval", setting_value: "20" }] },
  update_settings: { value: null },
};
