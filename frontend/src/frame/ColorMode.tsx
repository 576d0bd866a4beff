import { useEffect } from "react";

export type ColorMode = "light" | "dark";

// Reflects the colour mode into `data-theme` on the document root and body.
export function ColorModeReflector({ mode }: { mode: ColorMode }) {
  useEffect(() => {
    document.documentElement.dataset.theme = mode;
    document.body.dataset.theme = mode;
  }, [mode]);
  return null;
}
