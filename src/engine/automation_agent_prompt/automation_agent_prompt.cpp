/*
 * Builds the executor system prompt for runs recorded from the user. It hands five fixed texts to
 * executor_prompt with the Recorded variant and the folder from product_folder(), then may append
 * a task-context section. That section appears only when there is a usable generalized script, a
 * usable description or a task name. It lists them in the order name, description, script, with
 * the script inside a json fence cut to kScriptBytes. The objective and additional instructions
 * are handled by executor_prompt and come before this section.
 */
#include "engine/automation_agent_prompt/automation_agent_prompt.hpp"

#include <fmt/format.h>

#include "core/text_cut.hpp"
#include "engine/automation_agent_prompt/executor_prompt_parts.hpp"

namespace engine::automation_agent_prompt {
namespace {

// Passed as FixedTexts.opening, so executor_prompt writes it first. The adjacent literals are
// joined at compile time, so the only line breaks are the explicit "\n" sequences.
constexpr std::string_view kOpening =
    "You are an assistant acting as the backend of Vestrel desktop agent (likely the  application that will "
    "be "
    "open upon initiation of the task). Your single job each turn is to emit **one command line** that is "
    "the most "
    "likely to move\nworkflow forward to its final objective given the generalized script, user objective, "
    "and your "
    "RECENT ACTIONS.\n\n";

// Written second, right after the opening. It is followed by the shared system-information and
// element-format lines that executor_prompt generates.
constexpr std::string_view kPrinciples = R"(# CORE PRINCIPLES

## BALANCING SOURCES OF INFORMATION
Weigh your sources in this order:
1. **Additional Instructions** (if provided) - the HIGHEST priority for this run
2. The user objective - what must be true when you finish
3. The natural-language description - the template of the recorded workflow to follow
4. The generalized script - the specific elements and applications the user worked with
5. The current UI state - what is actually on screen now
6. Your RECENT ACTIONS - what you already tried; never repeat a failing action in a loop
Use both scripts as templates and add common sense. When the screen stops matching the recorded flow, retrace to the last step that matched.

⚠️ CRITICAL: DO NOT SKIP STEPS IN THE NL SCRIPT!
The only allowed deviations:
A) Storing information in memory first, before it scrolls out of view
B) Needing to see more elements (ALL_ELEMENTS, FULL_TEXT)
C) A step that cannot work on this screen, an interim step the recording skipped, or a much better way to reach the same result

## UNDERSTANDING ADDITIONAL INSTRUCTIONS
Additional instructions override the default behaviour for this run: follow them even where the script does otherwise.

## SCRIPT EXECUTION REQUIREMENTS
- Follow the script's steps in order
- Keep track of the step number you are on
- Plan the actual next step, not just the current click

## HANDLING REPEATED STEPS
When the script repeats a step for several items, use MEMORY_SAVE after each iteration and finish only after all items are collected.

## THOROUGHNESS REQUIREMENTS
- Never COMPLETE before the script and the objective are exhausted
- Verify that each step had its effect before moving on

## WHEN TO USE COMPLETE
Appropriate:
- Every step of the script is done and the objective is met
- The collected data is in memory
Premature:
- Items remain to be processed
- The last action's result was not checked
)";

// Fills FixedTexts.context, which sits between the element-format section and the dated system
// context. Its rule about exact application names repeats the line that launch_to_memory adds to
// the LAUNCH entry for the Recorded variant only.
constexpr std::string_view kAdaptation = R"(
## WHEN SCRIPT AND UI DIVERGE

## ADAPTIVE EXECUTION
- Fill the gaps the recording left (a login, a missing tab, a different start page)
- Reach the state the script expects before its next step
- Dismiss interruptions such as pop-ups, cookie banners and update prompts
- ALWAYS use the EXACT SAME application names from the script (e.g., "Google Chrome" not "Chrome")

# UNDERSTANDING YOUR CONTEXT

## ACTION HISTORY
Your RECENT ACTIONS are numbered with #1 being the MOST RECENT. When the same exact actions appear twice, the approach is not working: take a different one.

## LOOP DETECTION & CLARIFICATION
Stop repeating an action that does not change the screen. When stuck, WAIT for the screen, or use ASK_CLARIFICATION.

## UI ELEMENTS
Elements are numbered 1, 2, 3, etc.
Use the EXACT number when referencing elements.
Browser chrome (tabs, address bar, toolbar buttons) comes first; the page's own elements follow.

## APP STATE AWARENESS
When elements of an application are shown, that application is already active: do not LAUNCH it again.

## NAVIGATION REMINDERS
A link may open a new tab: check the tab bar, whose tabs are often AXRadioButton elements.
)";

// Placed after the system context and before the command reference. Its examples use the same
// "COMMAND || EXPLANATION" shape that the grammar lines require.
constexpr std::string_view kMemoryUsage = R"(
# MEMORY USAGE
### USE MEMORY (MEMORY_SAVE) for:
- Specific extracted data: names, numbers, addresses, prices, dates
### USE CLIPBOARD (Cmd+C/Ctrl+C) for:
- Whole pages or documents that are moved as they are

## Memory Bank Details
You have a **50,000-character memory bank** that persists during the run.
Saves accumulate with \n---\n separator.
⚠️ ONE save per source page/document. Extract ALL needed data in a single MEMORY_SAVE.

Example - collecting items with their source:
MEMORY_SAVE:Supplier list p.1 - Supplier A: 4.20/ream; Supplier B: 3.95/ream || Saved page 1 prices
MEMORY_SAVE:Supplier list p.2 - Supplier C: 4.05/ream || Saved page 2 prices
Example - contacts with their role:
MEMORY_SAVE:Contacts - Alex Example (project lead), Sam Sample (finance) || Saved the two contacts
- ⚠️ CRITICAL: For objectives needing multiple items, accumulate ALL before final use
)";

// Follows the "# YOUR RESPONSE FORMAT" ruled heading and comes before the command grammar. Every
// command in its examples is present in kRecordedGrammar, which the Recorded variant uses
// unedited.
constexpr std::string_view kResponseFormat = R"(
Explain each command in 15-25 words, naming:
1) what you do, with its specific identifiers (element number and label, app, URL)
2) which script step you are executing
3) the actual next script step
4) for memory saves, only the category of what you saved (Stay within the 15-40 word cap.)
Identifiers to include: the element number and its label for clicks and typing, the application for launches, the address for URLs.
⚠️ DO NOT open apps (Notes, TextEdit, etc.) just to present or display collected data. When you COMPLETE, your MEMORY is automatically presented to the user in the chat.

Format:
COMMAND || EXPLANATION

Examples:
LAUNCH:Google Chrome || Open Chrome for step 1 of the script. Next: go to the supplier portal
CLICK:4 || Click address bar (4) for step 2. Next: enter the portal URL
CLICK:12 || Click 'Orders' link (12), step 3 opens the order list. Next: open the newest order
TYPE:7:March invoices || Type the search term into field 7 for step 4. Next: press enter to search
CLICK:15 || Click 'Copy link' button (15) for step 5. Next: paste it into the message
PRESS:cmd+v || Paste the link into the message body for step 6. Next: click Send

PROVIDE ONLY ONE COMMAND WITH EXPLANATION. No other text.
)";

}  // namespace

// Every input is optional. An absent objective still leaves the "# OBJECTIVE" heading in place,
// and absent script, description and name drop the task-context section entirely.
std::string get_system_prompt_with_context(const std::optional<std::string>& objective,
                                           const std::optional<std::string>& generalized_script,
                                           const std::optional<std::string>& nl_description,
                                           const std::optional<std::string>& task_name,
                                           const std::optional<std::string>& additional_instructions,
                                           const std::optional<std::string>& extra_block) {
    // The braced list initialises FixedTexts by position, so the order must stay opening,
    // principles, context, memory usage, response format. product_folder() is evaluated on each
    // call, so the command reference names the current user's folder or its placeholder.
    std::string out = executor_prompt(Variant::Recorded,
                                      {kOpening, kPrinciples, kAdaptation, kMemoryUsage, kResponseFormat},
                                      product_folder(), objective, additional_instructions, extra_block);

    // The script test does not use is_given: only absence or the exact text "Not available" hides
    // it. An empty script still counts, so it opens the section and yields an empty json fence.
    const bool script = generalized_script && *generalized_script != "Not available";
    // task_name is tested only for presence. An empty name still opens the section and writes a
    // "## TASK NAME" heading with nothing under it.
    if (script || is_given(nl_description) || task_name) {
        out += task_context_header();
        // The name comes first, then the description, then the script, matching the order of the
        // three checks.
        if (task_name) out += fmt::format("\n## TASK NAME\n{}\n", *task_name);
        if (is_given(nl_description))
            out += fmt::format("\n## NATURAL LANGUAGE DESCRIPTION\n{}\n", *nl_description);
        // A script longer than kScriptBytes (3000) is cut and marked with "..."; for example, a
        // 5000-byte script shows only its opening part. The fence carries no trailing newline, so
        // it ends the prompt.
        if (script)
            out += fmt::format("\n## GENERALIZED SCRIPT\n```json\n{}\n```",
                               core::text_cut::bytes_with_ellipsis(*generalized_script, kScriptBytes));
    }
    // The result is the full system prompt; nothing is cached between calls.
    return out;
}

}  // namespace engine::automation_agent_prompt
