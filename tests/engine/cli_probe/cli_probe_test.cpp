/*
 * Tests probe_and_cache, which looks for known command-line programs on PATH, caches the ones
 * found in sorted order and renders a prompt block naming them. The ToolProbe fixture points PATH
 * at a temporary bin folder of stub scripts. It clears the shared cache after each test so no
 * result leaks into the next.
 */
#include "engine/cli_probe/cli_probe.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace engine::cli_probe {
namespace {

const std::string kRule = "────────────────────────────";

// A PATH holding exactly the given programs (plus a non-executable decoy).
class ToolProbe : public ::testing::Test {
protected:
    // Each tool becomes a shell-script stub with owner read, write and execute bits. The jq file
    // keeps default permissions, so it must not be reported even though its name is on PATH.
    void install(const test_support::TempDir& dir, const std::vector<std::string>& tools) {
        for (const auto& tool : tools) {
            auto path = dir.write("bin/" + tool, "#!/bin/sh\n");
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        dir.write("bin/jq", "not executable");
        path_env.set("PATH", (dir / "bin").string());
    }
    void TearDown() override {
        // The cache is shared state guarded by its own mutex, so it is reset while holding the
        // lock.
        std::lock_guard lock(CACHED_TOOLS.mutex);
        CACHED_TOOLS.tools.reset();
    }

    test_support::ScopedEnv path_env{};
};

// Builds the expected block: a rule line, the heading, another rule line, the comma-separated tool
// names, then the hint line, which is empty when no AI command-line tool was found.
std::string block(const std::string& names, const std::string& hint) {
    return "\n" + kRule + "\n# AVAILABLE CLI TOOLS (detected on this machine)\n" + kRule +
           "\nThese tools are confirmed installed. Use TERMINAL_RUN instead of UI automation whenever one "
           "applies:\n" +
           names + "\n" + hint + "\nStrategy: CLI first → UI only as a last resort.\n";
}

const std::string kAiHint =
    "\n⚡ AI CLI detected — use TERMINAL_RUN:claude or TERMINAL_RUN:openai for ANY code, writing, or analysis "
    "task "
    "instead of opening apps.";

TEST_F(ToolProbe, NothingCachedBeforeTheFirstProbe) {
    EXPECT_FALSE(get_cached_tools());
    EXPECT_FALSE(get_cached_tools_str());
}

TEST_F(ToolProbe, CachesTheInstalledToolsSortedAndRendersThePromptBlock) {
    struct Case {
        std::vector<std::string> installed;
        std::vector<std::string> cached;
        std::optional<std::string> prompt;
    };
    // With no tools there is an empty list and no prompt. An unlisted program on PATH is ignored.
    // Finding claude or openai adds the AI hint, and names come out alphabetically whatever the
    // install order.
    const Case cases[] = {
        {{}, {}, std::nullopt},
        {{"git"}, {"git"}, block("git", "")},
        {{"git", "claude", "not-a-probed-tool"}, {"claude", "git"}, block("claude, git", kAiHint)},
        {{"openai", "bash"}, {"bash", "openai"}, block("bash, openai", kAiHint)},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        install(dir, c.installed);
        probe_and_cache();
        EXPECT_EQ(get_cached_tools(), c.cached);
        EXPECT_EQ(get_cached_tools_str(), c.prompt);
    }
}

}  // namespace
}  // namespace engine::cli_probe
