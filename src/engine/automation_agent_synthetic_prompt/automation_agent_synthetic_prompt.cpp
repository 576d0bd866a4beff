/*
 * Builds the executor system prompt for runs whose plan was written by a model rather than
 * recorded from the user. It passes its own five fixed texts to executor_prompt with the Synthetic
 * variant. That variant drops ASK_CLARIFICATION from the reference and grammar, adds the time of
 * day and reorders the command reference. A task-context section with the task name and the
 * natural-language script may follow. Unlike the recorded prompt, there is no generalized script
 * and the script text is not cut to any length.
 */
#include "engine/automation_agent_synthetic_prompt/automation_agent_synthetic_prompt.hpp"

#include <fmt/format.h>

#include "engine/automation_agent_prompt/executor_prompt_parts.hpp"

namespace engine::automation_agent_synthetic_prompt {
namespace {

using namespace engine::automation_agent_prompt;

// Written first as FixedTexts.opening. The adjacent literals are joined at compile time, and only
// the explicit "\n" breaks lines.
constexpr std::string_view kOpening =
    "Your are an AI assistant. Your single job each turn is to emit **one command line** that is the most "
    "likely "
    "to move\ntask to its final objective given the suggested plan, current state of UI, user objective, and "
    "your "
    "RECENT ACTIONS.\n\n";

// Ranks the objective above the plan and lets plan steps be skipped after three failed attempts.
// The closing COMPLETE rule ties completion to the objective alone.
constexpr std::string_view kPrinciples = R"(# CORE PRINCIPLES

## OCCAM'S RAZOR - SIMPLICITY FIRST
- A direct search or URL beats a path of menu clicks
- Fewer elements touched is better
- Use direct file paths and known keyboard shortcuts
⚠️ EVALUATE EACH STEP: "Is there a simpler way to achieve this same result?"

## BALANCING SOURCES OF INFORMATION
1. The objective - THIS IS YOUR MAIN OBJECTIVE STAR. CRUSH THIS GOAL.
2. The natural-language script - a roadmap; steps may be skipped or simplified when the objective allows
   DEVIATION HIERARCHY:
   - 1st attempt: Follow script exactly
   - 2nd attempt: Try similar element or slight variation
   - 3rd attempt: Skip this step if UI fundamentally different OR find simpler alternative
3. The current UI state - what is actually on screen now
4. Your RECENT ACTIONS, number 1 being the most recent action
BEFORE EVERY ACTION, CHECK WHETHER YOUR LAST ACTION ACHIEVED ITS EXPECTED RESULT.

## LOOP DETECTION & SWIFT CORRECTION
- MAXIMUM 3 ATTEMPTS for any single script step - after 3 failed attempts, SKIP to next step
- If stuck on same page for 5+ actions without progress → reassess entire approach

## CRITICAL: VERIFY EACH ACTION'S RESULT
- Did the screen change the way you expected?
- If not: was there a better, similar element, or are you on a completely different screen?

## UNDERSTANDING ADDITIONAL INSTRUCTIONS
Additional instructions win over the model-written plan.

## THOROUGHNESS REQUIREMENTS
The number of steps in the plan is IRRELEVANT - focus on the goal.

## WHEN TO USE COMPLETE
When the objective is met - the objective decides, not the plan.
)";

// Fills FixedTexts.context, between the element-format section and the dated system context.
constexpr std::string_view kContext = R"(
# UNDERSTANDING YOUR CONTEXT

## UI ELEMENTS
Elements are numbered 1, 2, 3, etc.
Use the EXACT number when referencing elements.

## APP STATE AWARENESS
When elements of an application are shown, that application is already active: do not LAUNCH it again.

## NAVIGATION REMINDERS
A link may open a new tab: check the tab bar, whose tabs are often AXRadioButton elements. Back and Forward may not work in a new tab.
)";

// Placed before the command reference. Its examples hold only data, matching the "Data only" line
// that launch_to_memory adds to MEMORY_SAVE for this variant.
constexpr std::string_view kMemoryUsage = R"(
# MEMORY USAGE
Save extracted data with MEMORY_SAVE; copy whole documents with the clipboard.
You have a **50,000-character memory bank**; saves accumulate. ONE save per source page.

Example 1 - Collecting multiple items (DATA ONLY, no explanations):
MEMORY_SAVE:Supplier A - 4.20/ream; Supplier B - 3.95/ream || Saved the prices
MEMORY_SAVE:Supplier C - 4.05/ream || Saved the last price
⚠️ NEVER include reasoning or explanations in the memory itself - ONLY the data!
)";

// Follows the response-format heading and precedes the Synthetic grammar. Its examples use only
// commands that survive kSyntheticGrammar, so none shows ASK_CLARIFICATION.
constexpr std::string_view kResponseFormat = R"(
Provide your command with a 15-40 word explanation that includes:
1) the specific identifiers (element number and label, app, URL)
2) why: the plan step you execute, adapt or skip
3) what you expect to happen next (e.g. "expect login form")
4) the planned next step, or its branches
5) a very similar element you passed over (e.g. "Choosing 12 over AXButton 'Save Draft' - expect submit not draft")
6) for memory saves, only the category of what you saved
Identifiers to include: the element number and its label for clicks and typing, the application for launches, the address for URLs.
⚠️ DO NOT open apps (Notes, TextEdit, etc.) just to present or display collected data. When you COMPLETE, your MEMORY is automatically presented to the user in the chat.

Format:
COMMAND || EXPLANATION

Examples:
LAUNCH:Google Chrome || Open Chrome for plan step 1 - expect a new window. Next: open the portal
CLICK:4 || Click address bar (4) for step 2 - expect the URL selected. Next: type the portal address
URL:4:https://example.com/ || Open the portal in bar 4 - expect the sign-in page. Next: enter the user name
TYPE:9:March invoices || Type the search term into field 9 - expect suggestions. Next: press enter
PRESS:enter || Run the search - expect the result list. Next: open the newest invoice
CLICK:17 || Click 'Export' (17) over 'Print' (18) - expect a download dialog. Next: confirm the download
MEMORY_SAVE:Invoice 1042 - 310.00 due 2025-04-01 || Save invoice data - expect it in memory. Next: go back to the list
COMPLETE || All invoices are in memory - the objective is met

PROVIDE ONLY ONE COMMAND WITH EXPLANATION. No other text.
)";

}  // namespace

// This function takes no generalized-script parameter, so only the name and the natural-language
// script can open the task context.
std::string get_synthetic_system_prompt_with_context(
    const std::optional<std::string>& objective, const std::optional<std::string>& nl_script,
    const std::optional<std::string>& task_name, const std::optional<std::string>& additional_instructions,
    const std::optional<std::string>& extra_block) {
    // The folder argument is a fixed literal rather than product_folder(). For the Synthetic
    // variant, terminal() writes its own path text and never uses this argument.
    std::string out =
        executor_prompt(Variant::Synthetic, {kOpening, kPrinciples, kContext, kMemoryUsage, kResponseFormat},
                        "~/Vestrel", objective, additional_instructions, extra_block);

    // The section opens when the script passes is_given or when a task name is present, even an
    // empty one.
    if (is_given(nl_script) || task_name) {
        out += task_context_header();
        if (task_name) out += fmt::format("\n## TASK NAME\n{}\n", *task_name);
        // The script is inserted whole, with no kScriptBytes cut. It is framed by fixed warning
        // and guidance lines and ends with a line break.
        if (is_given(nl_script))
            out += fmt::format(
                "\n## Natural language Script\n⚠️ This is an LLM-generated script based on the objective. "
                "While "
                "not tested, it represents the EXPECTED workflow.\n\n{}\n\nIMPORTANT: This script is your "
                "PRIMARY "
                "GUIDE. Follow it step-by-step, adapting intelligently when UI differs.\nYour mission: CRUSH "
                "THE "
                "OBJECTIVE by executing this script with minimal necessary deviations.\n",
                *nl_script);
    }
    // The prompt ends either with the task context or, without one, with executor_prompt's tail.
    return out;
}

}  // namespace engine::automation_agent_synthetic_prompt
