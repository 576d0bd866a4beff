// The two review prompts byte for byte on small states, and how far each lists
// a long element list.
#include "engine/automation_agent_engine/review_prompts.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>

#include "engine/automation_agent_engine/run_state.hpp"
#include "support/run_state_reset.hpp"

namespace {

using namespace engine::automation_agent_engine;
using engine::types::AppState;

// The prompts read shared run state such as the user messages and the memory, so it is reset
// before and after each test.
class ReviewPrompts : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_run_state(); }
    void TearDown() override { test_support::reset_run_state(); }
};

// The heading line gets no display number, so these four lines number only three elements, 1 to 3.
const std::vector<std::string> kSignUp = {"T:Link | L:guide", "─── HEADING: Sign up ───", "T:TextField",
                                          "T:Button | L:Submit"};

TEST_F(ReviewPrompts, AllElementsListsEveryLineWithItsDisplayNumber) {
    // The header counts all four lines, heading included, while only the three element lines are
    // numbered.
    EXPECT_EQ(create_all_elements_prompt({.elements = kSignUp, .active_app = "Browser"}),
              "## Full Element Tree Requested\n"
              "Active Application: Browser\n"
              "\n## ALL 4 Actionable UI Elements\n"
              "1. T:Link | L:guide\n"
              "\n─── HEADING: Sign up ───\n"
              "2. T:TextField\n"
              "3. T:Button | L:Submit\n"
              "\nNow you have access to all elements. Provide your next command:\n"
              "FORMAT: COMMAND || JUSTIFICATION\n");
}

// With no active_app set, the prompt shows "Unknown". The 20 characters are the length of "Welcome
// | Sign up | ": 7 + 3 + 7 + 3.
TEST_F(ReviewPrompts, FullTextShowsMessagesMemoryElementsAndText) {
    {
        std::lock_guard lock(USER_MESSAGES_LOG().mutex);
        USER_MESSAGES_LOG().value = {"[10:00:00] use the footer form"};
    }
    {
        std::lock_guard lock(MEMORY_STORE().mutex);
        MEMORY_STORE().value = "Price is 42";
    }
    EXPECT_EQ(create_full_text_prompt({.elements = kSignUp, .full_text = "Welcome | Sign up | "}),
              "## Full Text Content Requested (Relaxed Scan)\n"
              "Active Application: Unknown\n"
              "\n## USER MESSAGES (sent during execution — treat as instructions)\n"
              "[10:00:00] use the footer form\n"
              "\n"
              "\n## CURRENT MEMORY\n"
              "Price is 42\n"
              "\n## Numbered list of actionable Elements\n"
              "1. T:Link | L:guide\n"
              "\n─── HEADING: Sign up ───\n"
              "2. T:TextField\n"
              "3. T:Button | L:Submit\n"
              "\n## Complete Other Visible Text (20 characters)\n"
              "(This may contain redundant info from elements above - that's fine)\n"
              "Welcome | Sign up | \n"
              "\nNow you have access to the full text content AND elements. Provide your next command:\n"
              "FORMAT: COMMAND || JUSTIFICATION\n");
}

TEST_F(ReviewPrompts, FullTextOfAnEmptyScreen) {
    // No full text and an empty full text give the same prompt. With an empty message log the USER
    // MESSAGES section is left out, and an empty memory shows "<empty>".
    for (const std::optional<std::string>& text : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        EXPECT_EQ(create_full_text_prompt({.active_app = "Notes", .full_text = text}),
                  "## Full Text Content Requested (Relaxed Scan)\n"
                  "Active Application: Notes\n"
                  "\n## CURRENT MEMORY\n"
                  "<empty>\n"
                  "\n## Numbered list of actionable Elements\n"
                  "No actionable elements found\n"
                  "\n## No additional text content available\n"
                  "\nNow you have access to the full text content AND elements. Provide your next command:\n"
                  "FORMAT: COMMAND || JUSTIFICATION\n");
    }
}

// With 620 elements the ALL_ELEMENTS prompt lists all of them. The FULL_TEXT prompt stops at 500
// and notes the other 620 - 500 = 120.
TEST_F(ReviewPrompts, ALongListIsWholeOnlyInTheAllElementsPrompt) {
    AppState state;
    for (int i = 1; i <= 620; ++i) state.elements.push_back(fmt::format("T:Button | L:b{}", i));
    const std::string all = create_all_elements_prompt(state);
    const std::string text = create_full_text_prompt(state);

    EXPECT_NE(all.find("\n## ALL 620 Actionable UI Elements\n"), std::string::npos);
    EXPECT_NE(all.find("\n620. T:Button | L:b620\n\nNow you have access"), std::string::npos);
    EXPECT_EQ(all.find("more actionable elements"), std::string::npos);
    EXPECT_NE(text.find("\n500. T:Button | L:b500\n... and 120 more actionable elements\n\n## No additional"),
              std::string::npos);
    // Element 501 never appears in the FULL_TEXT prompt, so the list stops exactly at 500.
    EXPECT_EQ(text.find("501. "), std::string::npos);
}

}  // namespace
