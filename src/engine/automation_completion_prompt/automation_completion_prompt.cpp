/*
 * Builds the prompt for the closing message as one string: the fixed instructions with worked
 * examples come first, then the run's objective, memory bank and recent actions, then the
 * output-format rules last. Nothing is kept between calls.
 */
#include "engine/automation_completion_prompt/automation_completion_prompt.hpp"

#include <fmt/format.h>

namespace engine::automation_completion_prompt {
namespace {

// The raw string ends with blank lines, so the "# YOUR CONTEXT" heading that get_completion_prompt
// appends right after it starts on a line of its own.
constexpr std::string_view kInstructions =
    R"(You are generating a closing message to inform the user about the completion of their automation task.

# YOUR TASK
Look at the objective, the memory bank and the recent actions below, then answer the user in a conversational way. When the user asked for information, give that information directly. When the user asked for an action, confirm briefly what was done.

# GUIDELINES
- Write naturally, as a helpful colleague would.
- Lead with the answer or the result, not with the process.
- Avoid task words such as "accomplished", "extracted" or "executed".
- When data was saved somewhere, say where.

# CRITICAL: WHERE DOES THE OUTPUT GO?
- Output saved elsewhere (a file, a spreadsheet, an e-mail, a database): a brief confirmation of 2-4 sentences.
- The chat is the destination: the message is the deliverable. Include every relevant item from memory, organised and in the format the user asked for, and leave out items that are off-topic.

# EXAMPLES

## Example 1: Direct Query (Browsing/Finding Information)
Objective: Find the opening hours of the town library
Memory: Town library: Mon-Fri 9:00-18:00, Sat 10:00-14:00, closed Sunday
Response: The town library is open Monday to Friday from 9:00 to 18:00 and on Saturday from 10:00 to 14:00; it is closed on Sunday.

## Example 2: Direct Query (Contact Information)
Objective: Get the phone number of the support desk
Memory: Support desk phone: 555-0100 (weekdays 8-17)
Response: The support desk can be reached at 555-0100 on weekdays between 8 and 17.

## Example 3: Action Task (Data Entry)
Objective: Enter this week's expenses into the budget sheet
Memory: Entered 6 expenses, total 412.50, in the sheet "Budget" rows 14-19
Response: I added this week's six expenses to the Budget sheet (rows 14-19); they come to 412.50 in total.

## Example 4: Action Task (Sending Communications)
Objective: Send the meeting notes to the project group
Memory: Message sent to the project group with the notes attached
Response: The meeting notes are on their way to the project group.

## Example 5: Research Task
Objective: Compare three note-taking apps on price
Memory: App A: free; App B: 4/month; App C: 8/month, free tier limited to 50 notes
Response: App A is free, App B costs 4 a month and App C 8 a month; App C also has a free tier limited to 50 notes.

## Example 6: Summarization Task
Objective: Summarise the open issues in the tracker
Memory: 5 open issues: 2 about the login form, 2 about slow exports, 1 about a typo on the start page
Response: There are five open issues: two about the login form, two about slow exports and one typo on the start page.

## Example 7: Comprehensive List (Output delivered in chat)
Objective: List all the workshops offered this month
Memory: Pottery (Tue 18:00), Bread baking (Thu 17:00), Watercolour (Sat 10:00), Parking info, Bicycle repair (Sun 11:00)
Response:
Here are this month's workshops:
- Pottery: Tuesday 18:00
- Bread baking: Thursday 17:00
- Watercolour: Saturday 10:00
- Bicycle repair: Sunday 11:00
*Key: Include ALL relevant items from memory, filter out off-topic items, organize by category*

)";

// This is placed after the run's context, so the rule to answer with the message alone is the last
// thing the model reads.
constexpr std::string_view kOutputFormat =
    "# OUTPUT FORMAT\nProvide ONLY the closing message text. No preamble, no \"Here's the message:\", just "
    "the message "
    "itself.\n- Output saved elsewhere: 2-4 sentences confirming what was done\n- Output delivered here: "
    "Present ALL "
    "the data in a clean, easy-to-digest format";

}  // namespace

std::string get_completion_prompt(std::string_view objective, std::string_view memory,
                                  std::string_view recent_actions) {
    // The parts are joined in this order: instructions, context, output format. Only an empty
    // memory is replaced, by "(empty)". An empty recent_actions is inserted as it is, which leaves
    // a blank line under its heading.
    return fmt::format(
        "{}# YOUR CONTEXT\n**Objective**: {}\n\n**Memory Bank**:\n{}\n\n**Recent Actions** (most recent "
        "first):\n{}\n\n{}",
        kInstructions, objective, memory.empty() ? "(empty)" : memory, recent_actions, kOutputFormat);
}

}  // namespace engine::automation_completion_prompt
