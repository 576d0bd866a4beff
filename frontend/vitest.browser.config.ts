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
    // Limits for a loaded machine, where Chromium and the emulator start
    // slowly; a test that passes takes a fraction of them.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    expect: { poll: { timeout: 15_000 } },
    fileParallelism: false,
  },
});
