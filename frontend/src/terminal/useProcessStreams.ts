import { useEffect, useSyncExternalStore } from "react";
import { processStreams, type ProcessStreamStore } from "./processStreams";

// Keeps the page's process output collected while the caller is mounted.
export function useProcessStreamCollection(store: ProcessStreamStore = processStreams): void {
  useEffect(() => store.retain(), [store]);
}

// The raw lines and the coding-agent stream of one process, including what it
// printed before the caller mounted (while the collection was held).
export function useProcessStreams(processId: string, store: ProcessStreamStore = processStreams) {
  useProcessStreamCollection(store);
  return useSyncExternalStore(store.subscribe, () => store.get(processId));
}
