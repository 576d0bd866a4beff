// The executor system prompts of recorded and prompt-generated automations.
#include <gtest/gtest.h>

#include <vector>

#include "engine/automation_agent_prompt/automation_agent_prompt.hpp"
#include "engine/automation_agent_synthetic_prompt/automation_agent_synthetic_prompt.hpp"
#include "engine/cloud_commands/cloud_policy.hpp"

namespace {

using engine::automation_agent_prompt::get_system_prompt_with_context;
using engine::automation_agent_synthetic_prompt::get_synthetic_system_prompt_with_context;
using std::nullopt;

// Builds the executor system prompts for recorded automations and for automations generated from a
// prompt, and checks their fixed wording: which sections appear, in what order, what the optional
// arguments add or leave out, how a long script is cut, and what the cloud-delegation filter
// removes. The prompts are checked as plain strings by finding fixed snippets one after another,
// so prose between the snippets can change without breaking a test. kRule is the divider drawn
// above and below each major heading such as OBJECTIVE or COMMAND REFERENCE.
const std::string kRule = "────────────────────────────";

// Each part is searched for only after the end of the previous match, so the parts must occur in
// the given order and must not overlap. For the parts "ab" then "b" in the text "ab", the second
// search starts at 2 and fails. The ASSERT ends only this helper, and its message names the
// missing part.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const auto& part : parts) {
        const auto found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part;
        at = found + part.size();
    }
}

// Fixes the objective and leaves the last argument empty, so a test varies only the script,
// description, task name and instructions, in the order get_system_prompt_with_context takes them;
// the sixth argument is an extra block that the next test expects just before the objective.
std::string recorded(const std::optional<std::string>& script, const std::optional<std::string>& description,
                     const std::optional<std::string>& name, const std::optional<std::string>& instructions) {
    return get_system_prompt_with_context("Send the report", script, description, name, instructions,
                                          nullopt);
}

// Fills every argument so every optional section appears. The order runs from the core principles
// through the command reference, response format and grammar, then the extra block, the objective,
// the additional instructions and finally the task context.
TEST(ExecutorPrompts, RecordedRunSectionsInOrder) {
    const std::string prompt = get_system_prompt_with_context(
        "Send the report", "[{\"step\":1}]", "Open mail", "Report", "Be brief", "\nEXTRA BLOCK\n");
    EXPECT_TRUE(
        prompt.starts_with("You are an assistant acting as the backend of Vestrel desktop agent (likely the  "
                           "application that will be open upon initiation of the task)."));
    expect_in_order(prompt,
                    {"# CORE PRINCIPLES",
                     "## BALANCING SOURCES OF INFORMATION",
                     "⚠️ CRITICAL: DO NOT SKIP STEPS IN THE NL SCRIPT!",
                     "## UNDERSTANDING ADDITIONAL INSTRUCTIONS",
                     "## SCRIPT EXECUTION REQUIREMENTS",
                     "## HANDLING REPEATED STEPS",
                     "## THOROUGHNESS REQUIREMENTS",
                     "## WHEN TO USE COMPLETE",
                     "## SYSTEM INFORMATION",
                     "## UI ELEMENT FORMAT",
                     "## WHEN SCRIPT AND UI DIVERGE",
                     "## ADAPTIVE EXECUTION",
                     "# UNDERSTANDING YOUR CONTEXT",
                     "## ACTION HISTORY",
                     "## LOOP DETECTION & CLARIFICATION",
                     "## UI ELEMENTS",
                     "## APP STATE AWARENESS",
                     "## NAVIGATION REMINDERS",
                     "# SYSTEM CONTEXT",
                     "- OPERATING SYSTEM: macOS\n- CURRENT DATE: ",
                     "# SYSTEM SHORTCUTS (OR USE OTHER ONES AS APPROPRIATE)",
                     "# FILE-SAVING RULES",
                     "# MEMORY USAGE",
                     "### USE MEMORY (MEMORY_SAVE) for:",
                     "### USE CLIPBOARD (Cmd+C/Ctrl+C) for:",
                     "## Memory Bank Details",
                     kRule + "\n# COMMAND REFERENCE (USE EXACTLY AS SHOWN)\n" + kRule,
                     "**LAUNCH:<app_name>**",
                     "**CLICK:<element_number>**",
                     "**TYPE:<element_number>:<text>**",
                     "**URL:<element_number>:<url>**",
                     "**EXCEL_TYPE:",
                     "**PRESS:<key>**",
                     "**WAIT:<seconds>**",
                     "**COMPLETE**",
                     "**STUCK**",
                     "**REQUEST_TAKEOVER:<reason>**",
                     "**ASK_CLARIFICATION:<question>**",
                     "**ALL_ELEMENTS**",
                     "**FULL_TEXT**",
                     "**MEMORY_SAVE:<text>**",
                     "**TERMINAL_RUN:<command>**",
                     "**TERMINAL_BACKGROUND:<command>**",
                     "**TERMINAL_CHECK:<process_id>**",
                     "**TERMINAL_KILL:<process_id>**",
                     "**TERMINAL_READ:<process_id>**",
                     "**GOOGLE_SEARCH:<query>**",
                     "**WRITE_FILE:<path>**",
                     "**FETCH_PAGES:<url1>,<url2>,...**",
                     "**DELEGATE_TO_CLOUD:<task>**",
                     kRule + "\n# YOUR RESPONSE FORMAT\n" + kRule,
                     "COMMAND || EXPLANATION",
                     "PROVIDE ONLY ONE COMMAND WITH EXPLANATION. No other text.",
                     kRule + "\n# COMMAND GRAMMAR (STRICT)\n" + kRule,
                     "ASK_CLARIFICATION:<question> || <explanation>\n",
                     "TERMINAL_RUN:<shell command> || <explanation>  # (macOS) Run terminal command\n",
                     "Choose the command that best contributes to thoroughly completing the task objective.",
                     "\nEXTRA BLOCK\n",
                     "\n" + kRule + "\n# OBJECTIVE\n" + kRule + "\nSend the report\n",
                     "\n" + kRule + "\n# ADDITIONAL INSTRUCTIONS\n" + kRule +
                         "\n⚠️ THESE ARE PRIMARY DIRECTIVES FOR THIS RUN - FOLLOW THEM ABOVE ALL ELSE "
                         "⚠️\n\nBe brief\n",
                     "\n" + kRule + "\n# TASK CONTEXT\n" + kRule,
                     "\n## TASK NAME\nReport\n",
                     "\n## NATURAL LANGUAGE DESCRIPTION\nOpen mail\n",
                     "\n## GENERALIZED SCRIPT\n```json\n[{\"step\":1}]\n```"});
    // The generalized script in its json fence is the very end of the prompt, so nothing may
    // follow the task context.
    EXPECT_TRUE(prompt.ends_with("```"));
    // Searched from the start rather than in order, because the macOS shortcut line only has to be
    // present somewhere.
    EXPECT_NE(
        prompt.find("- Keyboard shortcuts: Select All (cmd+a), Copy (cmd+c), Paste (cmd+v), Cut (cmd+x)\n"),
        std::string::npos);
}

// With every optional argument absent, the prompt ends right after the objective.
TEST(ExecutorPrompts, RecordedRunOptionalSections) {
    const std::string bare = recorded(nullopt, nullopt, nullopt, nullopt);
    EXPECT_TRUE(bare.ends_with("\n" + kRule + "\n# OBJECTIVE\n" + kRule + "\nSend the report\n"));
    // The text None provided and the empty string both count as no instructions and give a
    // byte-identical prompt. A single space is not trimmed away and still adds the ADDITIONAL
    // INSTRUCTIONS section.
    EXPECT_EQ(recorded(nullopt, nullopt, nullopt, "None provided"), bare);
    EXPECT_EQ(recorded(nullopt, nullopt, nullopt, ""), bare);
    EXPECT_NE(recorded(nullopt, nullopt, nullopt, " ").find("# ADDITIONAL INSTRUCTIONS"), std::string::npos);

    // A description of Not available drops only its own subsection. TASK CONTEXT stays because a
    // name and a script are given, and even an empty JSON array is printed as the script.
    const std::string not_available = recorded("[]", "Not available", "Report", nullopt);
    EXPECT_EQ(not_available.find("NATURAL LANGUAGE DESCRIPTION"), std::string::npos);
    EXPECT_NE(not_available.find("# TASK CONTEXT"), std::string::npos);
    EXPECT_NE(not_available.find("## TASK NAME\nReport\n"), std::string::npos);
    EXPECT_NE(not_available.find("## GENERALIZED SCRIPT\n```json\n[]\n```"), std::string::npos);
}

// A script of up to 3000 bytes is kept whole. Here 2999 bytes of s plus the two-byte é make 3001
// bytes; a cut at byte 3000 would split é, so the 2999 s bytes are kept and followed by three
// dots.
TEST(ExecutorPrompts, LongScriptsAreCutOnACharacterBoundary) {
    const std::string exact(3000, 's');
    EXPECT_TRUE(recorded(exact, nullopt, nullopt, nullopt).ends_with("```json\n" + exact + "\n```"));
    const std::string longer = std::string(2999, 's') + "é";  // 3,001 bytes, the cut inside "é"
    EXPECT_TRUE(recorded(longer, nullopt, nullopt, nullopt)
                    .ends_with("```json\n" + std::string(2999, 's') + "...\n```"));
}

// The prompt-generated variant takes the objective, the plan text and the task name, with two more
// arguments left empty. Its terminal placeholder must be filled in, and the ask-clarification
// command must be absent from both the reference and the grammar, leaving only the note that says
// it is unavailable.
TEST(ExecutorPrompts, PromptGeneratedRun) {
    const std::string prompt = get_synthetic_system_prompt_with_context("Find prices", "1. Open the shop",
                                                                        "Prices", nullopt, nullopt);
    EXPECT_TRUE(
        prompt.starts_with("Your are an AI assistant. Your single job each turn is to emit **one command "
                           "line** that is the most likely to move\ntask to its final objective"));
    EXPECT_EQ(prompt.find("TERMINAL_PLACEHOLDER"), std::string::npos);
    EXPECT_EQ(prompt.find("**ASK_CLARIFICATION"), std::string::npos);
    EXPECT_EQ(prompt.find("ASK_CLARIFICATION:<question> ||"), std::string::npos);
    // The order differs from the recorded prompt: TERMINAL_CHECK and GOOGLE_SEARCH come after
    // DELEGATE_TO_CLOUD, and the plan sits under a Natural language Script heading followed by a
    // note calling it the primary guide.
    expect_in_order(
        prompt, {"## OCCAM'S RAZOR - SIMPLICITY FIRST",
                 "## BALANCING SOURCES OF INFORMATION",
                 "## LOOP DETECTION & SWIFT CORRECTION",
                 "## CRITICAL: VERIFY EACH ACTION'S RESULT",
                 "## SYSTEM INFORMATION",
                 "- Keyboard shortcuts: Select All (cmd+a), Copy (cmd+c), Paste (cmd+v), Cut (cmd+x)\n",
                 "## UI ELEMENT FORMAT",
                 "# UNDERSTANDING YOUR CONTEXT",
                 "- CURRENT TIME: ",
                 "\n# SYSTEM SHORTCUTS\n",
                 "# MEMORY USAGE",
                 "Example 1 - Collecting multiple items (DATA ONLY, no explanations):",
                 "⚠️ NOTE: ASK_CLARIFICATION is NOT available for synthetic plan tasks - you must adapt "
                 "autonomously!",
                 "**MEMORY_SAVE:<text>**",
                 "**TERMINAL_RUN:<command>**",
                 "- Execute a shell command via the system terminal (/bin/zsh on macOS)",
                 "- ✗ BAD: find ~ -name '*project*' (searches entire home - too slow!)",
                 "- ✓ GOOD: ls ~/Vestrel or find ~/Vestrel -name '*project*'",
                 "- Projects are in ~/Vestrel by default - search there first",
                 "**TERMINAL_BACKGROUND:<command>**",
                 "**WRITE_FILE:<path>**",
                 "**FETCH_PAGES:",
                 "**DELEGATE_TO_CLOUD:<task>**",
                 "**TERMINAL_CHECK:<process_id>**",
                 "**GOOGLE_SEARCH:<query>**",
                 "Provide your command with a 15-40 word explanation that includes:",
                 "EXCEL_TYPE:<cell>:<value>[|||<cell>:<value>...] || <explanation>\n",
                 "TERMINAL_RUN:<shell command> || <explanation>  # Run terminal command\n",
                 "Choose the command that best advances toward the objective.",
                 "# OBJECTIVE",
                 "# TASK CONTEXT",
                 "## TASK NAME\nPrices\n",
                 "## Natural language Script\n",
                 "1. Open the shop\n\nIMPORTANT: This script is your PRIMARY GUIDE."});
    // A plan of Not available with no task name leaves out the whole TASK CONTEXT section.
    EXPECT_EQ(get_synthetic_system_prompt_with_context("x", "Not available", nullopt, nullopt, nullopt)
                  .find("# TASK CONTEXT"),
              std::string::npos);
}

// The objective itself holds a DELEGATE_TO_CLOUD line. Passed to without_cloud_delegation together
// with the task name, it must come through whole, while the command's reference entry, recognised
// here by its angle-bracket placeholder, is removed. Both prompt variants are checked.
TEST(ExecutorPrompts, WithoutCloudDelegationTheObjectiveStaysWhole) {
    const std::string objective = "Compare the prices\nDELEGATE_TO_CLOUD: the research part";
    for (const std::string& prompt :
         {get_system_prompt_with_context(objective, "[]", nullopt, "n", nullopt, nullopt),
          get_synthetic_system_prompt_with_context(objective, "plan", "n", nullopt, nullopt)}) {
        const std::string filtered = engine::cloud_commands::without_cloud_delegation(prompt, {objective, "n"});
        EXPECT_NE(filtered.find(objective), std::string::npos) << filtered;
        EXPECT_EQ(filtered.find("DELEGATE_TO_CLOUD:<"), std::string::npos) << filtered;
    }
}

// With no texts passed along, every mention of DELEGATE_TO_CLOUD is removed. The neighbouring
// FETCH_PAGES and GOOGLE_SEARCH entries and the response format section after the reference must
// survive, so the removal may not reach beyond the delegate lines.
TEST(ExecutorPrompts, WithoutCloudDelegationNoDelegateInstructionRemains) {
    for (const std::string& prompt :
         {get_system_prompt_with_context("x", "[]", nullopt, "n", nullopt, nullopt),
          get_synthetic_system_prompt_with_context("x", "plan", "n", nullopt, nullopt)}) {
        const std::string filtered = engine::cloud_commands::without_cloud_delegation(prompt);
        EXPECT_EQ(filtered.find("DELEGATE_TO_CLOUD"), std::string::npos);
        EXPECT_NE(filtered.find("**FETCH_PAGES:"), std::string::npos);
        EXPECT_NE(filtered.find("**GOOGLE_SEARCH:<query>**"), std::string::npos);
        EXPECT_NE(filtered.find("# YOUR RESPONSE FORMAT"), std::string::npos);
    }
}

}  // namespace
