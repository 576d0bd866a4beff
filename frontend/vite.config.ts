import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  build: {
    // The logo must stay a file of its own: the native side embeds every file
    // of dist/ and the page's content-security policy admits no data: scripts.
    assetsInlineLimit: 0,
  },
  test: {
    environment: "happy-dom",
  },
});
