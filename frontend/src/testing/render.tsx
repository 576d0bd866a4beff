import { act, StrictMode, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  rerender(node: ReactNode): Promise<void>;
  unmount(): Promise<void>;
}

// Renders under StrictMode, as the page does, and settles effects.
export async function render(node: ReactNode): Promise<Rendered> {
  const container = document.createElement("div");
  document.body.appendChild(container);
  let root: Root | undefined;
  await act(async () => {
    root = createRoot(container);
    root.render(<StrictMode>{node}</StrictMode>);
  });
  return {
    container,
    rerender: (next) => act(async () => root?.render(<StrictMode>{next}</StrictMode>)),
    unmount: async () => {
      await act(async () => root?.unmount());
      container.remove();
    },
  };
}

// Lets pending promise callbacks and the effects they cause run.
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

// Mounts `wrap` around a probe that reads `useValue`; `value()` is the newest read.
export async function mountHook<T>(useValue: () => T, wrap: (probe: ReactNode) => ReactNode) {
  const seen: { current?: T } = {};
  function Probe() {
    seen.current = useValue();
    return null;
  }
  const view = await render(wrap(<Probe />));
  await settle();
  return { value: () => seen.current as T, view };
}
