import type { AutomationScript, TaskPlan } from "./types";

export interface AutomationState {
  automations: TaskPlan[];
  automationHistory: TaskPlan[];
  automationsTotal: number;
  hasMoreAutomations: boolean;
  isLoadingMoreAutomations: boolean;
  selectedAutomationId: number | null;
  automationScript: AutomationScript | null;
  isLoadingScript: boolean;
  isPlaying: boolean;
  playbackProgress: number;
  isEditing: boolean;
  isRecording: boolean;
  isProcessingRecording: boolean;
}

export const initialAutomationState: AutomationState = {
  automations: [],
  automationHistory: [],
  automationsTotal: 0,
  hasMoreAutomations: true,
  isLoadingMoreAutomations: false,
  selectedAutomationId: null,
  automationScript: null,
  isLoadingScript: false,
  isPlaying: false,
  playbackProgress: 0,
  isEditing: false,
  isRecording: false,
  isProcessingRecording: false,
};

export type AutomationAction =
  | { type: "setAutomations"; automations: TaskPlan[] }
  | { type: "setAutomationsPage"; automations: TaskPlan[]; total: number }
  | { type: "appendAutomations"; automations: TaskPlan[]; total: number }
  | { type: "setIsLoadingMoreAutomations"; value: boolean }
  | { type: "setAutomationHistory"; history: TaskPlan[] }
  | { type: "selectAutomation"; id: number | null }
  | { type: "setAutomationScript"; script: AutomationScript | null }
  | { type: "setIsLoadingScript"; value: boolean }
  | { type: "setIsPlaying"; value: boolean }
  | { type: "setPlaybackProgress"; value: number }
  | { type: "setIsEditing"; value: boolean }
  | { type: "setIsRecording"; value: boolean }
  | { type: "setIsProcessingRecording"; value: boolean }
  | { type: "deleteAutomation"; id: number }
  | { type: "renameAutomation"; id: number; name: string };

function withPage(state: AutomationState, automations: TaskPlan[], total: number): AutomationState {
  return {
    ...state,
    automations,
    automationsTotal: total,
    hasMoreAutomations: automations.length < total,
    isLoadingMoreAutomations: false,
  };
}

export function automationReducer(state: AutomationState, action: AutomationAction): AutomationState {
  switch (action.type) {
    case "setAutomations":
      return { ...state, automations: action.automations };
    case "setAutomationsPage":
      return withPage(state, action.automations, action.total);
    case "appendAutomations":
      return withPage(state, [...state.automations, ...action.automations], action.total);
    case "setIsLoadingMoreAutomations":
      return { ...state, isLoadingMoreAutomations: action.value };
    case "setAutomationHistory":
      return { ...state, automationHistory: action.history };
    case "selectAutomation": {
      const same = action.id !== null && action.id === state.selectedAutomationId;
      return {
        ...state,
        selectedAutomationId: action.id,
        automationScript: same ? state.automationScript : null,
        isLoadingScript: action.id !== null && !same,
        isEditing: false,
      };
    }
    case "setAutomationScript":
      return { ...state, automationScript: action.script, isLoadingScript: false };
    case "setIsLoadingScript":
      return { ...state, isLoadingScript: action.value };
    case "setIsPlaying":
      return { ...state, isPlaying: action.value };
    case "setPlaybackProgress":
      return { ...state, playbackProgress: action.value };
    case "setIsEditing":
      return { ...state, isEditing: action.value };
    case "setIsRecording":
      return { ...state, isRecording: action.value };
    case "setIsProcessingRecording":
      return { ...state, isProcessingRecording: action.value };
    case "renameAutomation":
      return { ...state, automations: state.automations.map((plan) => (plan.id === action.id ? { ...plan, name: action.name } : plan)) };
    case "deleteAutomation": {
      const wasSelected = state.selectedAutomationId === action.id;
      return {
        ...state,
        automations: state.automations.filter((plan) => plan.id !== action.id),
        selectedAutomationId: wasSelected ? null : state.selectedAutomationId,
        automationScript: wasSelected ? null : state.automationScript,
      };
    }
  }
}
