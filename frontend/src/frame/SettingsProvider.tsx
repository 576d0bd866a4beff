import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../native/bridge";
import { autostart } from "./autostart";
import { DEFAULT_SETTINGS, isSettingRows, settingsFromRows, type Settings } from "./settingsRecord";

export interface SettingsContextValue {
  settings: Settings;
  update(next: Settings): Promise<void>;
  refresh(): Promise<void>;
}

export const SettingsContext = createContext<SettingsContextValue>({
  settings: DEFAULT_SETTINGS,
  update: async () => {},
  refresh: async () => {},
});

export function useSettings(): SettingsContextValue {
  return useContext(SettingsContext);
}

// Holds the settings record. Stored keys arrive masked; the mask is sent back
// untouched and means "unchanged" to the native side.
export function SettingsProvider({ children }: { children: ReactNode }) {
  const [settings, setSettings] = useState<Settings>(DEFAULT_SETTINGS);
  const current = useRef(settings);
  current.current = settings;

  const refresh = useCallback(async () => {
    let rows: unknown;
    try {
      rows = await invoke("get_latest_settings");
    } catch (error) {
      console.error("get_latest_settings invoke failed:", error);
      return;
    }
    if (!isSettingRows(rows)) {
      console.error("invoke get_latest_settings Error:", "unexpected answer shape");
      return;
    }
    let loaded = settingsFromRows(rows);
    setSettings(loaded);
    try {
      const enabled = await autostart.isEnabled();
      loaded = { ...loaded, auto_start: enabled === true };
      setSettings(loaded);
    } catch (error) {
      console.warn("Failed to check OS autostart state:", error);
    }
  }, []);

  // Saves go out one after another, so a burst of edits (a key typed letter by
  // letter) ends with the last edit stored, whatever order the answers take.
  const saving = useRef<Promise<unknown>>(Promise.resolve());
  const update = useCallback((next: Settings) => {
    const save = async () => {
      if (next.auto_start !== current.current.auto_start) {
        await (next.auto_start ? autostart.enable() : autostart.disable());
      }
      await invoke("update_settings", { settings: next });
      current.current = next;
      setSettings(next);
    };
    const saved = saving.current.then(save, save);
    saving.current = saved.catch(() => undefined);
    return saved;
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  const value = useMemo(() => ({ settings, update, refresh }), [settings, update, refresh]);
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}
