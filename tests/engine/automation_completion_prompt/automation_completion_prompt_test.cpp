// The closing-message prompt: its headings in order, the context block and the
// output format as fixed texts.
#include "engine/automation_completion_prompt/automation_completion_prompt.hpp"

#include <gtest/gtest.h>

namespace {

using engine::automation_completion_prompt::get_completion_prompt;

// Builds the closing-message prompt from an objective, a memory text and the recent actions, and
// checks it as plain text. The headings, from the task description through the seven examples to
// the context block, are found one after another, and each search starts where the previous
// heading began. The prompt must then end with the context block followed by the output format,
// where an empty memory is shown as (empty). A memory of a single space is not treated as empty
// and is printed as it is.
TEST(CompletionPrompt, HeadingsContextAndOutputFormat) {
    const std::string prompt = get_completion_prompt("Find the price", "", "1. CLICK:3 - open it");
    EXPECT_TRUE(
        prompt.starts_with("You are generating a closing message to inform the user about the completion of "
                           "their automation task."));
    std::size_t at = 0;
    for (const char* heading :
         {"# YOUR TASK", "# GUIDELINES", "# CRITICAL: WHERE DOES THE OUTPUT GO?", "# EXAMPLES",
          "## Example 1: Direct Query (Browsing/Finding Information)",
          "## Example 2: Direct Query (Contact Information)", "## Example 3: Action Task (Data Entry)",
          "## Example 4: Action Task (Sending Communications)", "## Example 5: Research Task",
          "## Example 6: Summarization Task", "## Example 7: Comprehensive List (Output delivered in chat)",
          "*Key: Include ALL relevant items from memory, filter out off-topic items, organize by category*",
          "# YOUR CONTEXT"}) {
        const auto found = prompt.find(heading, at);
        ASSERT_NE(found, std::string::npos) << heading;
        at = found;
    }
    EXPECT_TRUE(prompt.ends_with(
        "# YOUR CONTEXT\n**Objective**: Find the price\n\n**Memory Bank**:\n(empty)\n\n**Recent Actions** "
        "(most recent "
        "first):\n1. CLICK:3 - open it\n\n# OUTPUT FORMAT\nProvide ONLY the closing message text. No "
        "preamble, no "
        "\"Here's the message:\", just the message itself.\n- Output saved elsewhere: 2-4 sentences "
        "confirming what "
        "was done\n- Output delivered here: Present ALL the data in a clean, easy-to-digest format"));
    EXPECT_NE(get_completion_prompt("x", " ", "").find("**Memory Bank**:\n \n"), std::string::npos)
        << "a memory of one space stays";
}

}  // namespace
