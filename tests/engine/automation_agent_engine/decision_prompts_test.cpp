// The two user prompts of the decision step: the incremental one sent inside the
// run's conversation and the stateless one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/automation_agent_engine/decision_prompt.hpp"
#include "engine/automation_agent_engine/incremental_prompt.hpp"

namespace {

using namespace engine::automation_agent_engine;
using engine::agent_mode_engine::AgentPhase;
using engine::types::AppState;
using engine::types::EnhancedAction;

// Builds one history entry with a fixed ClickElement type, a context string and a timestamp. Both
// prompts render it as "label - reasoning", and the stateless prompt also appends the context in
// parentheses.
EnhancedAction entry(std::string label, std::string reasoning = "tried") {
    return {std::move(label), "ClickElement", std::move(reasoning), "App - 3 elements",
            "2025-01-01T00:00:00+00:00"};
}

// Entries are pushed in the given order, but the prompts list them newest first. For {"CLICK:2",
// "CLICK:9 Button:Back"}, the Back click is rendered as "1.".
AppState with_history(const std::vector<std::string>& labels) {
    AppState state;
    for (const auto& label : labels) state.action_history.push_back(entry(label));
    return state;
}

// Lines are numbered from 1, so line N carries label BN and a test can find the Nth element by its
// text.
std::vector<std::string> element_lines(std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t i = 1; i <= count; ++i) lines.push_back("T:Button | L:B" + std::to_string(i));
    return lines;
}

// Passes no last-action result, so the incremental prompt opens without the "## Last Action
// Result" section that the final phase test checks.
std::string incremental(const AppState& state, IncrementalPromptInputs inputs = {}) {
    return render_incremental_prompt(state, std::nullopt, inputs);
}

// The automation name fixed here is what appears under "Name:" in the stateless header.
std::string stateless(const AppState& state, DecisionPromptInputs inputs = {}) {
    return render_action_decision_prompt({.automation_name = "Weekly report"}, state, inputs);
}

// The prompts are compared whole, so any change to heading text, blank lines or section order
// fails here. The stateless prompt prints "<empty>" for memory even with default inputs, while the
// incremental one is given "<empty>" explicitly.
TEST(DecisionPrompts, EmptyObservationsByteForByte) {
    EXPECT_EQ(incremental({}, {.memory_contents = "<empty>"}),
              "## Recent Actions\nNo actions performed yet\n\n## Current State Update\n## CURRENT "
              "MEMORY\n<empty>\n\n\n"
              "## Actionable UI Elements\nNo actionable elements found\n\nProvide your next command with "
              "justification:\nFORMAT: COMMAND || JUSTIFICATION\n");
    EXPECT_EQ(
        stateless({}),
        "# Automation Execution\n\nName: Weekly report\n\n## RECENT ACTIONS (REVIEW THESE FIRST! #1 is your "
        "MOST RECENT action)\nNo actions performed yet\n\n## CURRENT APP STATE\nACTIVE APPLICATION: NONE\n\n"
        "## CURRENT MEMORY\n<empty>\n\n## Numbered list of actionable Elements\nNo actionable elements "
        "found\n\n"
        "Provide your next command with justification:\nFORMAT: COMMAND || JUSTIFICATION\n");
}

// The cases map history shapes to guidance. A label twice gets nothing, three times a note, five
// times a warning and eight times a loop-detected block. Alternating pairs, repeated triples, TYPE
// on one element and similar URL commands are also counted.
TEST(DecisionPrompts, LoopGuidance) {
    const std::string note_3 =
        "\n💡 Note: You've repeated this action 3 times. If it's not working, try a different approach.\n\n";
    const std::string note_4 =
        "\n💡 Note: You've repeated this action 4 times. If it's not working, try a different approach.\n\n";
    const std::string warning_tail =
        "You MUST try a completely different approach or call STUCK/PLAN.\n"
        "- Try a different element, different app, or skip this step\n"
        "- Call STUCK if nothing is working\n"
        "- Call PLAN if you need orchestrator help\n\n";
    const std::string label = "CLICK:5 Button:Save";
    // Makes a history of n copies of one label.
    const auto times = [](const std::string& l, std::size_t n) { return std::vector<std::string>(n, l); };
    struct Case {
        const char* what;
        std::vector<std::string> labels;
        std::string guidance;
    };
    // For an A, B pair repeated three times, the warning counts the sequence, "3 times". The same
    // element hit with different text eight times is reported as 8 similar actions, not as one
    // repeated label.
    const Case cases[] = {
        {"two in a row", times(label, 2), ""},
        {"a label three times", times(label, 3), note_3},
        {"a label five times", times(label, 5),
         "\n⚠️ LOOP WARNING — This approach is not working.\nYou've performed 'CLICK:5 Button:Save' 5 "
         "times in a "
         "row.\n" +
             warning_tail},
        {"a label eight times", times(label, 8),
         "\n🚨 LOOP DETECTED — YOU MUST STOP AND CALL STUCK OR PLAN NOW.\nYou've performed 'CLICK:5 "
         "Button:Save' 8 "
         "times in a row.\nYour current approach is NOT working. Continuing will waste more steps.\nYOU MUST "
         "emit "
         "one of these on your NEXT action:\n- STUCK || <what you tried and why it's not working>\n- PLAN || "
         "<summary> || Need different approach\nDO NOT attempt the same action again.\n\n"},
        {"A, B four times", {"CLICK:1", "CLICK:2", "CLICK:1", "CLICK:2"}, note_4},
        {"A, B six times",
         {"CLICK:1", "CLICK:2", "CLICK:1", "CLICK:2", "CLICK:1", "CLICK:2"},
         "\n⚠️ LOOP WARNING — This approach is not working.\nYou've repeated the same action sequence "
         "3 "
         "times.\n" +
             warning_tail},
        {"A, B, C twice", {"CLICK:1", "CLICK:2", "CLICK:3", "CLICK:1", "CLICK:2", "CLICK:3"}, note_4},
        {"four TYPE into one element", {"TYPE:7:a", "TYPE:7:b", "TYPE:7:c", "TYPE:7:d"}, note_4},
        {"similar eight times",
         {"URL:3:a", "URL:3:b", "URL:3:c", "URL:3:d", "URL:3:e", "URL:3:f", "URL:3:g", "URL:3:h"},
         "\n🚨 LOOP DETECTED — YOU MUST STOP AND CALL STUCK OR PLAN NOW.\nYou've performed 8 similar actions "
         "on the "
         "same element.\nYour current approach is NOT working. Continuing will waste more steps.\nYOU MUST "
         "emit one "
         "of these on your NEXT action:\n- STUCK || <what you tried and why it's not working>\n- PLAN || "
         "<summary> "
         "|| Need different approach\nDO NOT attempt the same action again.\n\n"},
    };
    // Checks the guidance text on its own and then its position inside the rendered incremental
    // prompt.
    for (const auto& c : cases) {
        EXPECT_EQ(loop_guidance(with_history(c.labels).action_history), c.guidance) << c.what;
        // The guidance stands right under the heading of the recent actions.
        EXPECT_NE(incremental(with_history(c.labels)).find("## Recent Actions\n" + c.guidance + "1. "),
                  std::string::npos)
            << c.what;
    }
}

// The cases show that a label is trimmed and cut after its second colon-separated field:
// "TYPE:5:a:b" gives "TYPE:5". A lowercase label, an empty one and a one-field "TYPE:" come back
// unchanged.
TEST(DecisionPrompts, CommandBase) {
    const std::pair<std::string, std::string> cases[] = {
        {"TYPE:5:hello", "TYPE:5"},
        {"TYPE:5:a:b", "TYPE:5"},
        {"  URL:3:https://x.test/ ", "URL:3"},
        {"TYPE:?:text", "TYPE:?"},
        {"CLICK:5", "CLICK:5"},
        {"type:5:x", "type:5:x"},
        {"", ""},
        {"TYPE:", "TYPE:"},
    };
    for (const auto& [label, base] : cases) EXPECT_EQ(extract_command_base(label), base) << label;
}

// The two prompts cap the element list differently. The incremental one shows 550 elements: 600 -
// 550 = 50 are summarised, with a hint to ALL_ELEMENTS. The stateless one shows 500: 520 - 500 =
// 20 are summarised, with no hint.
TEST(DecisionPrompts, ElementListLimits) {
    AppState many;
    many.elements = element_lines(600);
    const std::string inc = incremental(many);
    EXPECT_NE(
        inc.find(
            "550. T:Button | L:B550\n... and 50 more elements (use 'ALL_ELEMENTS' command to see all)\n"),
        std::string::npos);
    // No numbered line past the cap may appear; the rest exist only in the summary count.
    EXPECT_EQ(inc.find("551. "), std::string::npos);

    AppState some;
    some.elements = element_lines(520);
    const std::string full = stateless(some);
    EXPECT_NE(full.find("500. T:Button | L:B500\n... and 20 more actionable elements\n"), std::string::npos);
    EXPECT_EQ(full.find("501. "), std::string::npos);
}

// Heading lines are printed bare and do not take a number. The numbering counts element lines
// only, so the text field is 1 even though it is the second line.
TEST(DecisionPrompts, HeadingLinesTakeNoNumber) {
    AppState state;
    state.elements = {"─── HEADING: Sign up ───", "T:TextField | D:Email", "T:Button | L:Submit"};
    const std::string listed =
        "\n─── HEADING: Sign up ───\n1. T:TextField | D:Email\n2. T:Button | L:Submit\n";
    EXPECT_NE(incremental(state).find(listed), std::string::npos);
    EXPECT_NE(stateless(state).find(listed), std::string::npos);
}

TEST(DecisionPrompts, LongValuesAreCutOnlyInTheIncrementalPrompt) {
    // A value of 250 bytes: with "V:" in front, 201 ASCII bytes and then 3-byte
    // characters, so the 202-byte cut falls inside the first of them.
    std::string value = std::string(199, 'v');
    // Each "€" is three bytes in UTF-8, so 199 + 17 × 3 = 250.
    for (int i = 0; i < 17; ++i) value += "€";
    ASSERT_EQ(value.size(), 250u);
    AppState state;
    state.elements = {"T:TextArea | V:" + value + " | L:Notes"};
    // The expected line keeps only the 199 ASCII 'v's before "...". The partial three-byte
    // character at the cut is dropped rather than split.
    EXPECT_NE(incremental(state).find("1. T:TextArea | V:" + std::string(199, 'v') + "... | L:Notes\n"),
              std::string::npos);
    // The stateless prompt prints the same element line in full.
    EXPECT_NE(stateless(state).find("1. " + state.elements[0] + "\n"), std::string::npos);
}

// When the active app is the agent's own window, both prompts replace the element list with a
// LaunchApp instruction. The Word document section is still printed.
TEST(DecisionPrompts, TheAgentsOwnWindow) {
    AppState state;
    state.active_app = "Vestrel";
    state.elements = element_lines(3);
    state.visible_text = "chat text";
    state.ui_tree = "tree";
    state.document_info = "Document Structure (1 paragraphs):";
    const std::string inc = incremental(state);
    EXPECT_NE(
        inc.find(
            "\n## Actionable UI Elements\nNo actionable elements — you are viewing the Vestrel agent app. "
            "Use LaunchApp to open the correct application.\n\n## Word Document\nDocument Structure (1 "
            "paragraphs):\n\nProvide your next command"),
        std::string::npos)
        << inc;
    // Neither the visible text nor the UI tree of that window reaches the incremental prompt.
    EXPECT_EQ(inc.find("chat text"), std::string::npos);
    EXPECT_EQ(inc.find("UI Context"), std::string::npos);

    const std::string full = stateless(state);
    // The stateless prompt upper-cases the active app's name after "ALREADY ACTIVE APPLICATION:".
    EXPECT_NE(full.find("ALREADY ACTIVE APPLICATION: VESTREL\n"), std::string::npos);
    EXPECT_NE(
        full.find("\n## Numbered list of actionable Elements\nNo actionable elements — you are viewing the "
                  "Vestrel agent app. Use LaunchApp to open the correct application.\n\nProvide your next"),
        std::string::npos)
        << full;
}

// With Excel active, the screen overview becomes a 📊 line plus an EXCEL_ command hint. It sits at
// the top of the element section in both prompts.
TEST(DecisionPrompts, SpreadsheetAndVisibleTexts) {
    AppState excel;
    excel.active_app = "Microsoft Excel";
    excel.elements = element_lines(2);
    excel.screen_overview = "Workbook: Budget.xlsx | Active sheet: Data";
    const std::string hint =
        "📊 Workbook: Budget.xlsx | Active sheet: Data\nUse EXCEL_ commands to inspect and modify the "
        "spreadsheet "
        "(e.g. EXCEL_GET_STRUCTURE, EXCEL_TYPE, EXCEL_FORMAT_CELLS).\n";
    EXPECT_NE(incremental(excel).find("## Actionable UI Elements\n" + hint), std::string::npos);
    EXPECT_NE(stateless(excel).find("## Numbered list of actionable Elements\n" + hint), std::string::npos);

    AppState page;
    page.active_app = "Safari";
    page.elements = element_lines(1);
    page.visible_text = "Welcome";
    // A tree of 301 characters is cut to 300 plus "..." in both prompts. The stateless prompt
    // wraps it and the visible text in code fences under its own headings.
    page.ui_tree = std::string(301, 't');
    EXPECT_NE(incremental(page).find("\n## Other Visible Text\nWelcome\n\n## UI Context\n" +
                                     std::string(300, 't') + "...\n"),
              std::string::npos);
    EXPECT_NE(stateless(page).find(
                  "\n## Other Visible Text (for context)\n```\nWelcome\n```\n\n## Raw UI Structure "
                  "(for context)\n```\n" +
                  std::string(300, 't') + "...\n```\n"),
              std::string::npos);
    EXPECT_NE(stateless(page).find("ALREADY ACTIVE APPLICATION: SAFARI\n"), std::string::npos);
}

TEST(DecisionPrompts, HistoryMessagesMemoryAndBrowserTip) {
    // The Back click is the newer entry, and Chrome is active, so the browser tip appears.
    AppState state = with_history({"CLICK:2", "CLICK:9 Button:Back"});
    state.active_app = "Google Chrome";
    const std::string inc = incremental(
        state, {.user_messages = {"[10:00:00] use the blue one"}, .memory_contents = "- price 4.20\n"});
    // In the incremental prompt the tip comes before the numbered history.
    EXPECT_NE(
        inc.find(
            "## Recent Actions\n\n💡 BROWSER TIP: If the Back button didn't work, the previous page may "
            "have opened in a NEW TAB.\nLook for tab elements (often AXRadioButton or similar) and click "
            "the previous tab to return.\n\n1. CLICK:9 Button:Back - tried\n2. CLICK:2 - tried\n\n"),
        std::string::npos)
        << inc;
    // User messages are placed before memory in the state update, under a heading that tells the
    // model to treat them as instructions.
    EXPECT_NE(
        inc.find("## Current State Update\nActive Application: Google Chrome\n## USER MESSAGES (sent during "
                 "execution — treat as instructions)\n[10:00:00] use the blue one\n\n## CURRENT MEMORY\n- "
                 "price 4.20\n\n\n"),
        std::string::npos)
        << inc;

    // The stateless prompt takes memory from working_memory, not memory_contents.
    const std::string full =
        stateless(state, {.user_messages = {"[10:00:00] hurry"}, .working_memory = "notes"});
    EXPECT_NE(
        full.find(
            "Your complete action history (most recent first):\n1. CLICK:9 Button:Back - tried (App - 3 "
            "elements)\n2. CLICK:2 - tried (App - 3 elements)\n\n💡 BROWSER TIP"),
        std::string::npos)
        << full;
    EXPECT_NE(
        full.find("\n## USER MESSAGES (sent during execution — treat as instructions)\n[10:00:00] hurry\n\n\n"
                  "## CURRENT MEMORY\nnotes\n"),
        std::string::npos)
        << full;
}

// Progress is a count, not a match by name. With 1 of 4 steps done, the remaining list starts at
// step 2 and the arrow marks it as next.
TEST(DecisionPrompts, CurrentPhase) {
    AppState state;
    AgentPhase phase{.name = "Collect",
                     .phase_number = 2,
                     .goal = "Prices",
                     .steps = {"Open", "Search", "Read", "Save"},
                     .completed_steps = {"Open"}};
    EXPECT_TRUE(incremental(state, {.phase = phase})
                    .starts_with("## Current Phase\nPhase 2: Collect\nGoal: Prices\nProgress: 1 of 4 steps "
                                 "completed\nRemaining steps:\n"
                                 "  → 2. Search\n    3. Read\n    4. Save\n\n## Recent Actions\n"));
    // Five completed entries against four steps give "4 of 4", even though none of the names match
    // a step. At that point the prompt tells the model to call PLAN instead of listing steps.
    phase.completed_steps = {"a", "b", "c", "d", "e"};
    EXPECT_TRUE(incremental(state, {.phase = phase})
                    .starts_with("## Current Phase\nPhase 2: Collect\nGoal: Prices\nProgress: 4 of 4 steps "
                                 "completed\nAll phase steps marked "
                                 "complete — call PLAN || Phase Complete.\n\n"));
    // A last-action result, when given, opens the incremental prompt ahead of Recent Actions.
    EXPECT_TRUE(render_incremental_prompt(state, "Clicked Save", {})
                    .starts_with("## Last Action Result\nClicked Save\n\n## Recent Actions\n"));
}

}  // namespace
