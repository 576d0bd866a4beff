import { defineConfig } from "vitest/config";

// Tests against the build: the page in Debian's Chromium and the real
// command-line program; run by ctest after the build.
export default defineConfig({
  test: {
    environment: "node",
    include: ["browser/**/*.browser.ts"],
    globalSetup: ["browser/globalSetup.ts"],
    testTimeout: 30000,
    hookTimeout: 30000,
    fileParallelism: false,
  },
});
