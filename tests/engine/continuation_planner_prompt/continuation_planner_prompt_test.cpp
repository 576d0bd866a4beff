// The continuation planner's prompt: the previous run's context with its
// stand-ins for missing parts, the probed tools after the new request, and the
// reply format it fixes.
#include "engine/continuation_planner_prompt/continuation_planner_prompt.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "engine/cli_probe/cli_probe.hpp"

namespace {

using engine::continuation_planner_prompt::get_continuation_planner_prompt;

// The previous-run context ends where "## YOUR TASK" begins, so the test cuts the prompt there and
// compares that head exactly; each recent action becomes an indented "  - " bullet under its
// heading.
TEST(ContinuationPlannerPrompt, ThePreviousRunAndTheNewRequest) {
    const std::string prompt = get_continuation_planner_prompt("Find contacts", "Found 3 contacts",
                                                               {"open app", "click save"}, "export them");
    EXPECT_EQ(
        prompt.substr(0, prompt.find("\n## YOUR TASK")),
        "You are a task continuation planner. A user has completed (or stopped) a task and now wants to "
        "follow up with additional work.\n\n## PREVIOUS TASK CONTEXT\n\n**Original Objective:**\nFind "
        "contacts\n\n**What Was Accomplished:**\nFound 3 contacts\n\n**Recent Actions Taken:**\n  - open "
        "app\n  - click save\n\n## NEW USER REQUEST\n\nThe user now wants to: export them\n");
    // Only the opening lines of the task section are pinned here, so the later numbered points can
    // change without breaking this test.
    EXPECT_NE(
        prompt.find("\n## YOUR TASK\n\nCreate a step-by-step plan to accomplish the user's NEW request, "
                    "taking into account:\n1. What was already done (don't repeat completed work)\n"),
        std::string::npos);
    // The reply format is the prompt's tail and is checked whole, including the "NAME:" first-line
    // rule and the example plan, so nothing may follow it.
    EXPECT_TRUE(
        prompt.ends_with("## OUTPUT FORMAT\n\nFirst line must be: NAME: <short descriptive name for this "
                         "continuation>\n\nThen provide a clear, numbered step-by-step plan. Be specific "
                         "about:\n- What applications to use\n- What actions to take\n- How to leverage "
                         "previous work\n\nExample format:\nNAME: Export contacts to spreadsheet\n\n1. "
                         "Open the spreadsheet application (Numbers/Excel)\n2. Create a new spreadsheet "
                         "with columns: Name, Email, Company\n3. For each contact found in the previous "
                         "task:\n   - Add a new row with their information\n4. Save the spreadsheet to the "
                         "Documents folder\n5. DONE: Report the file location to the user\n\nKeep the plan "
                         "concise but complete. Focus on the NEW work needed."));
}

TEST(ContinuationPlannerPrompt, StandInsForAStoppedRunWithoutSteps) {
    const std::string prompt = get_continuation_planner_prompt("Find contacts", "", {}, "try again");
    EXPECT_NE(prompt.find("**What Was Accomplished:**\n(Task was stopped before completion)\n\n"),
              std::string::npos);
    EXPECT_NE(prompt.find("**Recent Actions Taken:**\n(No steps recorded)\n\n"), std::string::npos);
}

TEST(ContinuationPlannerPrompt, ProbedToolsFollowTheNewRequest) {
    // The tool cache is shared state guarded by its own mutex; the test fills it under the lock
    // and resets it afterwards so later tests see no cached tools.
    auto& cache = engine::cli_probe::CACHED_TOOLS;
    {
        std::lock_guard lock(cache.mutex);
        cache.tools = std::vector<std::string>{"git"};
    }
    const std::string prompt = get_continuation_planner_prompt("o", "a", {}, "r");
    // The expected block is read back from the same cache while it still holds "git", so the test
    // depends on the block's wording only through get_cached_tools_str; value() throws if nothing
    // is cached.
    const std::string block = engine::cli_probe::get_cached_tools_str().value();
    {
        std::lock_guard lock(cache.mutex);
        cache.tools.reset();
    }
    // The tool block sits directly between the new-request line and the task heading, with no
    // extra blank line.
    EXPECT_NE(prompt.find("The user now wants to: r\n" + block + "\n## YOUR TASK\n"), std::string::npos);
}

}  // namespace
