import { createContext, useCallback, useContext, useEffect, useMemo, useReducer, useRef, type ReactNode } from "react";
import { invoke } from "../native/bridge";
import { overStored, type SameValue } from "../frame/recordEdits";
import { errorText } from "../native/errorText";
import { useNativeEvent } from "../native/useNativeEvent";
import { automationReducer, initialAutomationState, type AutomationAction, type AutomationState } from "./automationReducer";
import { PAGE_SIZE, type AutomationScript, type Page, type TaskPlan } from "./types";

export interface AutomationOperations {
  fetchAutomations(): Promise<void>;
  loadMoreAutomations(): Promise<void>;
  fetchAutomationHistory(): Promise<void>;
  selectAutomation(id: number | null): void;
  fetchAutomationScript(id: number): Promise<void>;
  startRecording(objective: string, name: string): Promise<boolean>;
  stopRecording(): Promise<RecordingStop>;
  // What the native side reported when it could not make a plan of the last
  // recording (nothing captured, say); null when it made one or none ended yet.
  recordingFailure(): string | null;
  playAutomation(id: number, additionalInstructions?: string, agentMode?: boolean): Promise<boolean>;
  stopPlayback(): Promise<boolean>;
  // Lays the editor's fields over the selected plan as stored now; null when
  // it could not be saved.
  saveAutomationScript(form: ScriptForm, opened: AutomationScript): Promise<{ changedElsewhere: boolean } | null>;
  deleteAutomation(id: number): Promise<boolean>;
  createNewAutomation(): void;
  setIsEditing(value: boolean): void;
}

// The fields of a plan the script editor edits.
export type ScriptForm = Pick<AutomationScript, "name" | "objective" | "nl_description">;

// The editor shows a text the plan does not have as an empty field.
const sameText: SameValue = (a, b) => (a ?? "") === (b ?? "");

// The plan's script as the editor edits it: its objective and description
// are the plan's own.
async function readAutomationScript(id: number): Promise<AutomationScript> {
  const script = await invoke<AutomationScript>("get_automation_script", { automationId: id });
  const plan = await invoke<TaskPlan>("get_automation_by_id", { automationId: id }).catch(() => null);
  return {
    ...script,
    steps: Array.isArray(script.steps) ? script.steps : [],
    objective: plan?.objective || script.objective,
    nl_description: plan ? (plan.nl_description ?? null) : script.nl_description,
  };
}

// A stop the native side refused, and one that made (or tried to make) a plan;
// a recording without any action is one whose plan failed.
export type RecordingStop = "refused" | "stopped";

export type AutomationStoreValue = AutomationState & AutomationOperations;

const AutomationContext = createContext<AutomationStoreValue | null>(null);

export function useAutomationStore(): AutomationStoreValue {
  const store = useContext(AutomationContext);
  if (!store) throw new Error("useAutomationStore outside AutomationStore");
  return store;
}

// One console line with the failure's own text: a console that shows only a
// line's first part still shows why.
function logFailure(what: string, error: unknown): void {
  console.error(`${what} ${errorText(error)}`);
}

function isPage(value: unknown): value is Page<TaskPlan> {
  return !!value && typeof value === "object" && Array.isArray((value as Page<TaskPlan>).data);
}

// Task plans, their scripts and the run controls shared by the sidebar and
// the chat. Kept fresh by the native run and recording events.
export function AutomationStore({ children }: { children: ReactNode }) {
  const [state, dispatch] = useReducer(automationReducer, initialAutomationState);
  const latest = useRef(state);
  latest.current = state;

  const fetchAutomations = useCallback(async () => {
    try {
      const page = await invoke("get_automations_paginated", { limit: PAGE_SIZE, offset: 0 });
      if (!isPage(page)) throw "unexpected answer shape";
      dispatch({ type: "setAutomationsPage", automations: page.data, total: page.total });
    } catch (error) {
      logFailure("Error fetching automations:", error);
      dispatch({ type: "setAutomationsPage", automations: [], total: 0 });
    }
  }, []);

  const loadMoreAutomations = useCallback(async () => {
    const now = latest.current;
    if (now.isLoadingMoreAutomations || !now.hasMoreAutomations) return;
    // Marked at once so a second call in the same tick does nothing.
    latest.current = { ...now, isLoadingMoreAutomations: true };
    dispatch({ type: "setIsLoadingMoreAutomations", value: true });
    try {
      const page = await invoke("get_automations_paginated", { limit: PAGE_SIZE, offset: now.automations.length });
      if (!isPage(page)) throw "unexpected answer shape";
      dispatch({ type: "appendAutomations", automations: page.data, total: page.total });
    } catch (error) {
      logFailure("Error fetching automations:", error);
      dispatch({ type: "setIsLoadingMoreAutomations", value: false });
    }
  }, []);

  const fetchAutomationHistory = useCallback(async () => {
    try {
      const history = await invoke<TaskPlan[]>("get_automation_history");
      dispatch({ type: "setAutomationHistory", history: Array.isArray(history) ? history : [] });
    } catch {
      dispatch({ type: "setAutomationHistory", history: [] });
    }
  }, []);

  const fetchAutomationScript = useCallback(async (id: number) => {
    try {
      dispatch({ type: "setAutomationScript", script: await readAutomationScript(id) });
    } catch (error) {
      logFailure("Error fetching automation script:", error);
      dispatch({ type: "setAutomationScript", script: null });
    }
  }, []);

  const selectAutomation = useCallback(
    (id: number | null) => {
      const same = id !== null && id === latest.current.selectedAutomationId;
      dispatch({ type: "selectAutomation", id });
      if (id !== null && !same) void fetchAutomationScript(id);
    },
    [fetchAutomationScript],
  );

  // A run or recording control: true when the native side accepted it.
  const control = useCallback(
    async (failure: string, cmd: string, args: Record<string, unknown>, done: AutomationAction) => {
      try {
        await invoke(cmd, args);
        dispatch(done);
        return true;
      } catch (error) {
        logFailure(failure, error);
        return false;
      }
    },
    [],
  );
  const startRecording = useCallback(
    (objective: string, name: string) =>
      control("Error starting recording:", "start_recording_automation", { objective, name }, { type: "setIsRecording", value: true }),
    [control],
  );
  const stopRecording = useCallback(async (): Promise<RecordingStop> => {
    try {
      await invoke<number>("stop_recording_automation");
      dispatch({ type: "setIsRecording", value: false });
      return "stopped";
    } catch (error) {
      logFailure("Error stopping recording:", error);
      return "refused";
    }
  }, []);
  // Set by the processing's last status, which arrives before the stop's answer.
  const failure = useRef<string | null>(null);
  const recordingFailure = useCallback(() => failure.current, []);
  const playAutomation = useCallback(
    (id: number, additionalInstructions = "", agentMode = false) =>
      control("Error playing automation:", "play_automation", { automationId: id, additionalInstructions, agentMode }, { type: "setIsPlaying", value: true }),
    [control],
  );
  const stopPlayback = useCallback(
    () => control("Error stopping automation:", "stop_automation", {}, { type: "setIsPlaying", value: false }),
    [control],
  );
  const deleteAutomation = useCallback(
    (id: number) => control("Error deleting automation:", "delete_automation", { automationId: id }, { type: "deleteAutomation", id }),
    [control],
  );

  // A run, a schedule, a chat bot or the command-line tool may re-plan the
  // plan while it is edited: the plan is read again and only the user's edits
  // are laid over it.
  const saveAutomationScript = useCallback(
    async (form: ScriptForm, opened: AutomationScript) => {
      const id = latest.current.selectedAutomationId;
      if (id === null) return null;
      try {
        const { record, changedElsewhere } = overStored(await readAutomationScript(id), opened, form, sameText);
        const { name, nl_description, objective, steps, additional_instructions, created_at, updated_at } = record;
        // The steps go back as they are stored, or the native side refuses the script.
        await invoke("update_automation_script", {
          automationId: id,
          script: { id, name, nl_description, objective, steps, additional_instructions, created_at, updated_at },
        });
        const renamed = latest.current.automations.find((plan) => plan.id === id)?.name !== name;
        dispatch({ type: "setAutomationScript", script: record });
        dispatch({ type: "setIsEditing", value: false });
        if (renamed) {
          // The sidebar shows the new name at once, not after the lists' reload.
          dispatch({ type: "renameAutomation", id, name });
          void Promise.all([fetchAutomations(), fetchAutomationHistory()]);
        }
        return { changedElsewhere };
      } catch (error) {
        logFailure("Error saving automation script:", error);
        return null;
      }
    },
    [fetchAutomations, fetchAutomationHistory],
  );

  const createNewAutomation = useCallback(() => dispatch({ type: "selectAutomation", id: null }), []);
  const setIsEditing = useCallback((value: boolean) => dispatch({ type: "setIsEditing", value }), []);

  useEffect(() => {
    void fetchAutomations();
    void fetchAutomationHistory();
  }, [fetchAutomations, fetchAutomationHistory]);

  useNativeEvent<{ isRecording?: boolean; isProcessing?: boolean; automationId?: number; error?: unknown }>(
    "recording_status",
    ({ payload }) => {
      if (payload?.isRecording === true || payload?.isProcessing === true) failure.current = null;
      if (payload?.isProcessing === false && typeof payload.error === "string" && payload.error) failure.current = payload.error;
      if (typeof payload?.isRecording === "boolean") dispatch({ type: "setIsRecording", value: payload.isRecording });
      if (typeof payload?.isProcessing === "boolean") {
        dispatch({ type: "setIsProcessingRecording", value: payload.isProcessing });
      }
      if (payload?.isRecording === false && payload.automationId != null) {
        void fetchAutomations();
        void fetchAutomationHistory();
        if (payload.isProcessing !== true) selectAutomation(payload.automationId);
      }
    },
  );
  useNativeEvent<{ isPlaying?: boolean; progress?: number }>("playback_status", ({ payload }) => {
    const playing = payload?.isPlaying === true;
    dispatch({ type: "setIsPlaying", value: playing });
    dispatch({ type: "setPlaybackProgress", value: payload?.progress ?? 0 });
    if (!playing) void fetchAutomationHistory();
  });
  useNativeEvent("script_generation_error", () => dispatch({ type: "setIsProcessingRecording", value: false }));
  const runEnded = () => {
    dispatch({ type: "setIsPlaying", value: false });
    dispatch({ type: "setPlaybackProgress", value: 0 });
    void fetchAutomationHistory();
  };
  useNativeEvent("automation_stopped", runEnded);
  useNativeEvent("automation_failed", runEnded);

  const operations = useMemo<AutomationOperations>(
    () => ({
      fetchAutomations,
      loadMoreAutomations,
      fetchAutomationHistory,
      selectAutomation,
      fetchAutomationScript,
      startRecording,
      stopRecording,
      recordingFailure,
      playAutomation,
      stopPlayback,
      saveAutomationScript,
      deleteAutomation,
      createNewAutomation,
      setIsEditing,
    }),
    // Every operation is stable: made once from stable callbacks.
    [],
  );
  const value = useMemo<AutomationStoreValue>(() => ({ ...state, ...operations }), [state, operations]);
  return <AutomationContext.Provider value={value}>{children}</AutomationContext.Provider>;
}
