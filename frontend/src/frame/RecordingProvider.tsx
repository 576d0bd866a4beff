import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../native/bridge";
import { useNativeEvent } from "../native/useNativeEvent";

export interface RecordingContextValue {
  isRecording: boolean;
  activityTimeActive: number;
  toggleRecording(on?: boolean): void;
}

const RecordingContext = createContext<RecordingContextValue>({
  isRecording: false,
  activityTimeActive: 0,
  toggleRecording: () => {},
});

export function useRecording(): RecordingContextValue {
  return useContext(RecordingContext);
}

const nowSeconds = () => Math.floor(Date.now() / 1000);

export function RecordingProvider({ children }: { children: ReactNode }) {
  const [isRecording, setIsRecording] = useState(false);
  const [startedAt, setStartedAt] = useState(0);
  const [activityTimeActive, setActivityTimeActive] = useState(0);
  const recording = useRef(false);

  const toggleRecording = useCallback((on?: boolean) => {
    const turnOn = on ?? !recording.current;
    recording.current = turnOn;
    if (turnOn) {
      setIsRecording(true);
      setStartedAt(nowSeconds());
      invoke("record_single_activity").catch((error) => {
        console.error("Error starting recording:", error);
        recording.current = false;
        setIsRecording(false);
        setStartedAt(0);
      });
    } else {
      setIsRecording(false);
      setStartedAt(0);
      invoke("stop_recording").catch((error) => console.error("Error stopping recording:", error));
    }
  }, []);

  useNativeEvent("toggle_recording", () => toggleRecording());

  useEffect(() => {
    if (!startedAt) {
      setActivityTimeActive(0);
      return;
    }
    const timer = setInterval(() => setActivityTimeActive(nowSeconds() - startedAt), 1000);
    return () => clearInterval(timer);
  }, [startedAt]);

  const value = useMemo(
    () => ({ isRecording, activityTimeActive, toggleRecording }),
    [isRecording, activityTimeActive, toggleRecording],
  );
  return <RecordingContext.Provider value={value}>{children}</RecordingContext.Provider>;
}
