import { defineConfig } from "vitest/config";

// Tests against the build: the page in Debian's Chromium and the real
// command-line program; run by ctest after the build. The sign-in tests
// against the account service's emulator are a project of their own, which
// ctest runs apart, holding the emulator's lock.
export default defineConfig({
  test: {
    projects: [
      { extends: true, test: { name: "browser", include: ["browser/**/*.browser.ts"] } },
      { extends: true, test: { name: "emulator", include: ["browser/**/*.emulator.ts"] } },
    ],
    environment: "node",
    globalSetup: ["browser/globalSetup.ts"],
    testTimeout: 30000,
    hookTimeout: 30000,
    fileParallelism: false,
  },
});
