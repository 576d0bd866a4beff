// The planner's three prompts.
#include <gtest/gtest.h>

#include <ctime>

#include "engine/orchestrator_prompt/orchestrator_prompt.hpp"
#include "engine/script_generator/planner_prompt.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"

namespace {

using namespace engine::orchestrator_prompt;

// The rule printed above and below the role heading when a role is given.
constexpr std::string_view kRoleRule = "────────────────────────────";
// The fixed closing text of every initial planning prompt, whichever sections come before it.
constexpr std::string_view kTail =
    "\n---\n\nCreate numbered steps to accomplish this task. Output ONLY the numbered steps, nothing else.\n";

// Counts non-overlapping occurrences, because the search resumes after each match; for example,
// "aaaa" holds "aa" twice.
std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != text.npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(OrchestratorPrompts, SystemPromptSectionsInOrder) {
    // HOME fixes the project paths the prompt builds, and the clock fixes the date. The expected
    // date line uses the same local-time conversion, so it follows the time zone the test runs in.
    test_support::ScopedEnv home{{"HOME", "/home/tester"}};
    test_support::ScopedManualClock clock;
    clock->set_now(std::chrono::system_clock::from_time_t(1'800'000'000));
    const std::time_t at = 1'800'000'000;
    std::tm local{};
    localtime_r(&at, &local);
    const std::string date_line =
        "\n\nCurrent Date: " + engine::script_generator::long_date(local) + "\nOS: macOS\n\n# YOUR JOB\n";
    const std::string opening =
        "You are an expert automation planner. Create numbered steps for a UI automation agent to follow.";

    const std::string plain = get_orchestrator_system_prompt_with_role(std::nullopt);
    EXPECT_TRUE(plain.starts_with(opening + date_line)) << plain.substr(0, 300);
    // An empty role counts as no role.
    EXPECT_EQ(get_orchestrator_system_prompt_with_role(""), plain) << "an empty role adds no block";

    const std::string with_role = get_orchestrator_system_prompt_with_role("Act as an analyst.");
    EXPECT_TRUE(with_role.starts_with(opening + "\n" + std::string(kRoleRule) + "\n# YOUR ACTIVE ROLE\n" +
                                      std::string(kRoleRule) + "\nAct as an analyst.\n" + date_line))
        << with_role.substr(0, 400);

    // Each heading must stand on its own line and come after the previous one, because the search
    // starts past the last match.
    std::size_t from = 0;
    for (const char* heading :
         {"# YOUR JOB", "# STEP WRITING RULES", "# UI GUIDELINES", "# SIMPLE LOOKUP RULE",
          "# MEMORY & DATA COLLECTION", "# PERIODIC PROGRESS REVIEWS", "# OUTPUT FORMAT (STRICT)",
          "# DISAMBIGUATION - THINK ABOUT WHAT USER REALLY WANTS", "# MULTI-PHASE THINKING",
          "# TERMINAL & CODING TASKS (macOS)", "# EXAMPLES", "# KEY PRINCIPLES"}) {
        const auto found = plain.find(std::string("\n") + heading + "\n", from);
        ASSERT_NE(found, std::string::npos) << heading;
        from = found + 1;
    }
    for (const char* quoted :
         {"NEVER include login/authentication steps - system handles those automatically",
          "COLLECT ALL DATA FIRST before any output phase (Excel, etc.)",
          "Aim for 5-15 steps per phase, not 20+. Each step = one logical goal.",
          "⚠️ AUTOMATIC OUTPUT — CRITICAL:",
          "**HIGH-QUALITY OUTPUT PRINCIPLE**",
          "**DATA COLLECTION STYLE**",
          "(every ~30 steps)",
          "Automatic checkpoint at step N",
          "Your response MUST start with EXACTLY one of these prefixes. No exceptions. No bare numbered "
          "lists.",
          "**PHASE <N>: <Descriptive Name>**",
          "PHASE 1: Collect top AI news",
          "**COMPLETE: <concise summary of what was accomplished>**",
          "**DIRECT_RESPONSE: <conversational reply>**",
          "DIRECT_RESPONSE: Hey! I'm Vestrel, your desktop automation agent. I can browse the web, create "
          "files, "
          "automate apps, run terminal commands, and more. What would you like me to do?",
          "⚠️ Your response MUST start with exactly `PHASE`, `COMPLETE`, or `DIRECT_RESPONSE`. No other "
          "format. "
          "No bare numbered lists.",
          "⚠️ Aim for 5-10 steps per phase. If you're writing more than 12 steps, consider splitting "
          "into "
          "phases.",
          "- ALL projects are in /home/tester/Vestrel — NEVER search Desktop, Documents, Downloads, or ~ for "
          "projects",
          "/home/tester/Vestrel/finance-tracker",
          "After phase 1:",
          "~10 steps per phase"})
        EXPECT_NE(plain.find(quoted), std::string::npos) << quoted;
    // Exactly four mentions of the project directory, so a change that adds or drops one is
    // caught.
    EXPECT_EQ(count(plain, "/home/tester/Vestrel"), 4u);
    // No "{" anywhere, because any left-over template placeholder would contain one.
    EXPECT_EQ(plain.find("{"), std::string::npos) << "no placeholder is left";
}

// Empty strings and an empty application list omit their sections just as nullopt does.
TEST(OrchestratorPrompts, InitialPlanningPrompt) {
    EXPECT_EQ(get_initial_planning_prompt("Book a table", std::nullopt, {}, std::nullopt),
              "# TASK\n\nBook a table\n" + std::string(kTail));
    EXPECT_EQ(get_initial_planning_prompt("Book a table", "", {}, ""),
              "# TASK\n\nBook a table\n" + std::string(kTail));
    // The sections appear in this order: instructions, applications joined with ", ", then UI
    // context.
    EXPECT_EQ(
        get_initial_planning_prompt("Book a table", "Tonight", {"Safari", "Mail"}, "Safari is open"),
        "# TASK\n\nBook a table\n\n## Additional Instructions\nTonight\n\n## Available Applications\nSafari, "
        "Mail\n\n## Current UI Context\nSafari is open\n" +
            std::string(kTail));
    EXPECT_EQ(get_initial_planning_prompt("Book a table", std::nullopt, {"Safari"}, std::nullopt),
              "# TASK\n\nBook a table\n\n## Available Applications\nSafari\n" + std::string(kTail));
}

// Empty memory reads as "<empty>", while non-empty memory is copied as given before two more
// newlines. The UI context section follows the recent actions only when it is set.
TEST(OrchestratorPrompts, ReviewPrompt) {
    const std::string decision =
        "\n---\n\n## YOUR DECISION\n\n"
        "Review the executor's progress and answer three questions:\n"
        "1. Is the objective COMPLETE? Data that is collected but not yet in the final deliverable counts as "
        "NOT "
        "complete.\n"
        "2. Is the result HIGH QUALITY? Judge it by the standards of your active role when you have one.\n"
        "3. Are there GAPS: items missing, fields left empty, steps skipped?\n\n"
        "- If the result is NOT done or NOT high quality: Start with \"PHASE <N>:\" followed by numbered "
        "steps "
        "for the next phase.\n"
        "- If the result is genuinely complete AND high quality: Start with \"COMPLETE:\" followed by a "
        "summary "
        "of what was accomplished.\n\n"
        "⚠️ A phase being complete is NOT the task being complete. There is no penalty for planning "
        "another "
        "phase.\n\n"
        "Your reply MUST start with either PHASE or COMPLETE. No other format is accepted.\n";
    const std::string head =
        "# REVIEW EXECUTOR PROGRESS\n\n## Original Objective\nBook a table\n\n## Phase 2 "
        "Progress\nResearch\n\n"
        "## Executor's Report\nPhase Complete\n\n## Reason for Calling PLAN\nFound 3\n\n## Memory Contents\n";
    ReviewInputs inputs{.objective = "Book a table",
                        .phase_name = "Research",
                        .phase_number = 2,
                        .report = "Phase Complete",
                        .reason = "Found 3",
                        .memory = "",
                        .recent_actions = "1. CLICK:3 - ok"};
    EXPECT_EQ(get_review_prompt(inputs), head + "<empty>\n\n## Recent Actions\n1. CLICK:3 - ok\n" + decision);
    inputs.memory = "- Price 10\n";
    inputs.ui_context = "Safari: results page";
    EXPECT_EQ(get_review_prompt(inputs),
              head +
                  "- Price 10\n\n\n## Recent Actions\n1. CLICK:3 - ok\n\n## Current UI "
                  "Context\nSafari: results page\n" +
                  decision);
}

}  // namespace
