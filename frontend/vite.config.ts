import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// ctest runs this suite beside the native ones: half the usable cores (the
// process's own CPU set) keeps a 2-core machine from drowning in workers.
const testWorkers = Math.max(1, Math.floor(availableParallelism() / 2));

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
    maxWorkers: testWorkers,
    // Limits for a loaded machine; a test that passes takes a fraction of them.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    expect: { poll: { timeout: 15_000 } },
  },
}));
