import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig(({ mode }) => ({
  plugins: [react()],
  // The app-automation test page exists only in the unit tests' build.
  define: { __APP_TEST_PAGE__: JSON.stringify(mode === "test") },
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  build: {
    // The logo must stay a file of its own: the native side embeds every file
    // of dist/ and the page's content-security policy admits no data: scripts.
    assetsInlineLimit: 0,
  },
  test: {
    environment: "happy-dom",
  },
}));
