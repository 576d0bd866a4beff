import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../native/bridge";
import { autostart } from "./autostart";
import { DEFAULT_SETTINGS, isSettingRows, sameSettings, settingsFromRows, type Settings } from "./settingsRecord";

// A change of the settings: the record to store, made from the one stored now.
export type SettingsEdit = (stored: Settings) => Settings;

export interface SettingsContextValue {
  settings: Settings;
  update(edit: SettingsEdit): Promise<void>;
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
//
// Another process (the command-line tool, a second window) may store settings
// while the page runs, so a change is made to the record read just before it
// is written, never to the page's older copy: what was stored meanwhile stays.
export function SettingsProvider({ children }: { children: ReactNode }) {
  const [settings, setSettings] = useState<Settings>(DEFAULT_SETTINGS);
  const current = useRef(settings);
  current.current = settings;

  const publish = useCallback((next: Settings) => {
    if (sameSettings(next, current.current)) return;
    current.current = next;
    setSettings(next);
  }, []);

  // Reads the stored record and publishes it; rejects when it cannot be read.
  const load = useCallback(async (): Promise<Settings> => {
    let rows: unknown;
    try {
      rows = await invoke("get_latest_settings");
    } catch (error) {
      console.error("get_latest_settings invoke failed:", error);
      throw error;
    }
    if (!isSettingRows(rows)) {
      console.error("invoke get_latest_settings Error:", "unexpected answer shape");
      throw "The stored settings could not be read";
    }
    let loaded = settingsFromRows(rows);
    publish(loaded);
    try {
      const enabled = await autostart.isEnabled();
      loaded = { ...loaded, auto_start: enabled === true };
      publish(loaded);
    } catch (error) {
      console.warn("Failed to check OS autostart state:", error);
    }
    return loaded;
  }, [publish]);

  // Reads and saves go out one after another: a read answers with every save
  // asked before it, and a burst of edits (a key typed letter by letter) ends
  // with the last edit stored, whatever order the answers take.
  const queue = useRef<Promise<unknown>>(Promise.resolve());
  const inTurn = useCallback(<T,>(task: () => Promise<T>): Promise<T> => {
    const done = queue.current.then(task, task);
    queue.current = done.catch(() => undefined);
    return done;
  }, []);

  const refresh = useCallback(() => inTurn(() => load().then(() => undefined, () => undefined)), [inTurn, load]);

  const update = useCallback(
    (edit: SettingsEdit) =>
      inTurn(async () => {
        const stored = await load();
        const next = edit(stored);
        if (next.auto_start !== stored.auto_start) {
          await (next.auto_start ? autostart.enable() : autostart.disable());
        }
        await invoke("update_settings", { settings: next });
        publish(next);
      }),
    [inTurn, load, publish],
  );

  useEffect(() => {
    void refresh();
  }, [refresh]);

  const value = useMemo(() => ({ settings, update, refresh }), [settings, update, refresh]);
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}
