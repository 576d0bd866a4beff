import { defineConfig } from "vitest/config";

// The built page in Debian's Chromium; run by ctest after the build.
export default defineConfig({
  test: {
    environment: "node",
    include: ["browser/**/*.browser.ts"],
    testTimeout: 30000,
    hookTimeout: 30000,
    fileParallelism: false,
  },
});
