// What a step leaves in the action history: labels, condensed results (no
// piece of a typed secret in either), the explanation split and the
// duplicate-click rule.
#include "engine/automation_agent_engine/step_history.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <span>

#include "core/secret_mask.hpp"
#include "core/typed_secrets.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "support/run_state_reset.hpp"

namespace {

using namespace engine::automation_agent_engine;
using engine::types::ActionType;
using engine::types::AgentAction;
using Parameters = std::map<std::string, std::string>;

// Fills the element cache with six elements whose place in the list, counting from one, is the
// number the success labels expect: the Home link is 1, the Email field 2, P 3, Q 4, R 5 and Long
// 6.
class StepHistory : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        std::lock_guard lock(ELEMENT_CACHE().mutex);
        ELEMENT_CACHE().value = {{.role = "AXLink", .title = "Home", .path = "AXLink:Home"},
                                 {.role = "AXTextField", .path = "AXTextField:Email"},
                                 {.role = "AXButton", .title = "Save", .path = "P"},
                                 {.role = "AXButton", .value = "OK", .path = "Q"},
                                 {.role = "AXButton", .path = "R"},
                                 {.role = "AXButton", .title = std::string(40, 'x'), .path = "Long"}};
    }
    // Resets again after each test, because the cache and app state set here are shared values
    // reached through global accessors and would otherwise carry into the next test.
    void TearDown() override { test_support::reset_run_state(); }
};

// An element found in the cache is shown as its number and its role without the AX prefix, then
// its title, else its value, else unlabeled; a 40-character title is cut to 30 and gets three
// dots. A target not in the cache is shown as it stands, and a missing one as a question mark.
// TYPE_MULTI counts the targets, not the text parts, and a terminal command keeps its first 50
// characters.
TEST_F(StepHistory, SuccessLabels) {
    struct Case {
        AgentAction action;
        std::string label;
    };
    const Case cases[] = {
        {{ActionType::ClickElement, "Mail", "P"}, "CLICK:3 Button:Save"},
        {{ActionType::ClickElement, "Mail", "Q"}, "CLICK:4 Button:OK"},
        {{ActionType::ClickElement, "Mail", "R"}, "CLICK:5 Button:unlabeled"},
        {{ActionType::ClickElement, "Mail", "Long"}, "CLICK:6 Button:" + std::string(30, 'x') + "..."},
        {{ActionType::ClickElement, "Mail", "P1|||P2"}, "CLICK:P1|||P2"},
        {{ActionType::ClickElement, "Mail"}, "CLICK:?"},
        {{ActionType::TypeText, "Mail", "AXTextField:Email", Parameters{{"text", "a@b"}}},
         "TYPE:2 TextField:unlabeled:a@b"},
        {{ActionType::TypeText, "Mail", "P1|||P2", Parameters{{"text", "a|||b|||c"}}},
         "TYPE_MULTI:2:a|||b|||c"},
        {{ActionType::TypeText, "Mail", "P|||X", Parameters{{"text", "a|||b"}}},
         "TYPE_MULTI:2 elements [3(Button:Save), X(?)]"},
        {{ActionType::NavigateURL, "Mail", "AXLink:Home", Parameters{{"url", "u"}}}, "URL:1 Link:Home:u"},
        {{ActionType::WaitTime}, "WAIT:1"},
        {{ActionType::ExcelType, {}, {}, Parameters{{"cell_data", "A1=1|||B1=2|||C1=3"}}},
         "EXCEL_TYPE:3 cells"},
        {{ActionType::ExcelCommand, {}, {}, Parameters{{"command", "SORT"}, {"range", "A1:B2"}}},
         "SORT:A1:B2"},
        {{ActionType::TerminalRun, {}, {}, Parameters{{"command", std::string(120, 'c')}}},
         "TERMINAL_RUN:" + std::string(50, 'c')},
        {{ActionType::PowerPointCommand}, "UNKNOWN"},
    };
    for (const auto& c : cases) EXPECT_EQ(success_label(c.action), c.label) << c.label;
}

// A failed typing shows its text quoted with three dots, a failed click shows its raw target, and
// a launch with no parameters shows a question mark. Other types show only their type name before
// the FAILED mark.
TEST_F(StepHistory, FailureLabels) {
    const std::pair<AgentAction, std::string> cases[] = {
        {{ActionType::TypeText, "Mail", "P", Parameters{{"text", "hi"}}}, "TYPE:'hi...' (FAILED)"},
        {{ActionType::NavigateURL, "Mail"}, "NavigateURL (FAILED)"},
        {{ActionType::LaunchApp}, "LAUNCH:? (FAILED)"},
        {{ActionType::ClickElement, "Mail", "P"}, "CLICK:P (FAILED)"},
        {{ActionType::FullText}, "FullText (FAILED)"},
        {{ActionType::RequestTakeover}, "RequestTakeover (FAILED)"},
    };
    for (const auto& [action, label] : cases) EXPECT_EQ(failure_label(action), label);
}

// Limits are in bytes, and a cut backs off to a character boundary, while the trimmed count is in
// characters. For example, 399 a, a two-byte é and 100 b make 501 bytes; byte 400 falls inside é,
// so 399 bytes stay and 101 characters are reported. The 30-byte element label works the same way:
// its thirty characters take 31 bytes.
TEST_F(StepHistory, ResultsAndLabelsAreCutOnCharacterBoundaries) {
    EXPECT_EQ(condense_result_for_history(std::string(400, 'a')), std::string(400, 'a'));
    EXPECT_EQ(condense_result_for_history(std::string(1000, 'a')),
              std::string(400, 'a') + "… [+600 chars trimmed; use MEMORY_SAVE on the live result to retain]");
    EXPECT_EQ(condense_result_for_history(std::string(399, 'a') + "é" + std::string(100, 'b')),
              std::string(399, 'a') + "… [+101 chars trimmed; use MEMORY_SAVE on the live result to retain]");
    EXPECT_EQ(truncate_element_label(std::string(29, 'a') + "é", 30), std::string(29, 'a') + "...");
    AgentAction action{ActionType::ClickElement, "Mail", "P", std::nullopt, "why"};
    // A bare OK result adds nothing to the reasoning; any other result follows it after a check
    // mark.
    EXPECT_EQ(result_text(action, "OK"), "why");
    EXPECT_EQ(result_text(action, "Clicked"), "why | ✓ Clicked");
    // Every later request carries the history: a huge reasoning is kept as an
    // echo, and the result after it stays.
    action.reasoning = std::string(5000, 'r');
    // Reasoning longer than the cap keeps its first 2000 bytes, followed by its full size.
    EXPECT_EQ(result_text(action, "Clicked"), std::string(2000, 'r') + "... [5000 bytes in all] | ✓ Clicked");
}

// A label or a result cut inside a typed secret keeps no piece of it: the cut
// masks first. The secret stands at every offset around each cut.
TEST_F(StepHistory, CutsInsideATypedSecretKeepNoPieceOfIt) {
    // Registered as typed before any label is built, so the masking has it to find.
    const std::string secret = "HsZ1wV3lR4fV1cW6yX8b";
    core::typed_secrets::remember(std::span(&secret, 1));
    const auto action = [](ActionType type, const char* key, std::string value) {
        return AgentAction{type, {}, {}, Parameters{{key, std::move(value)}}};
    };
    const struct {
        const char* name;
        std::size_t cut;
        std::function<std::string(std::string)> shown;
    } cuts[] = {
        {"a command's label", 50,
         [&](std::string text) { return success_label(action(ActionType::TerminalRun, "command", text)); }},
        {"a search's label", 60,
         [&](std::string text) { return success_label(action(ActionType::GoogleSearch, "query", text)); }},
        {"a fetch's label", 80,
         [&](std::string text) { return success_label(action(ActionType::FetchPages, "urls", text)); }},
        {"a failed typing's label", 20,
         [&](std::string text) { return failure_label(action(ActionType::TypeText, "text", text)); }},
        {"an element's label", 30, [](std::string text) { return truncate_element_label(text, 30); }},
        {"a result", 400, [](std::string text) { return condense_result_for_history(text); }},
    };
    for (const auto& c : cuts) {
        // The range starts 24 bytes before the cut, where the 20-byte secret lies wholly inside
        // the kept text, and ends 4 bytes past it, where the secret starts after the cut. A cut
        // under 24 starts at zero to avoid unsigned wrap.
        for (std::size_t at = c.cut < 24 ? 0 : c.cut - 24; at <= c.cut + 4; ++at) {
            // The 500 trailing bytes make every input longer than its cut, so each case really is
            // cut.
            const auto shown = c.shown(std::string(at, 'y') + secret + std::string(500, 'z'));
            // Checks each window of core::kPieceBytes consecutive bytes of the secret, so a
            // partial prefix left before the cut also counts as a leak.
            for (std::size_t from = 0; from + core::kPieceBytes <= secret.size(); ++from)
                EXPECT_EQ(shown.find(secret.substr(from, core::kPieceBytes)), std::string::npos)
                    << c.name << ", the secret at " << at << ": " << shown;
        }
    }
}

// The text splits only when it begins with Next: and a period follows: the explanation runs up to
// that period, and the next step is the rest after the period and space. A Next: in the middle,
// one with no period, or surrounding spaces all leave the text whole with no next step.
TEST_F(StepHistory, ExplanationSplit) {
    struct Case {
        std::string reasoning, explanation;
        std::optional<std::string> next;
    };
    const Case cases[] = {
        {"Clicking Save. Next: close the dialog", "Clicking Save. Next: close the dialog", std::nullopt},
        {"Next: close the dialog. Then verify", "Next: close the dialog", "Then verify"},
        {"Next: done", "Next: done", std::nullopt},
        {"  plain  ", "  plain  ", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto split = split_explanation(c.reasoning);
        EXPECT_EQ(split.explanation, c.explanation) << c.reasoning;
        EXPECT_EQ(split.next_step, c.next) << c.reasoning;
    }
}

// A click is suppressed when the history holds two clicks on its target, compared whole and with
// any FAILED mark ignored. A numbered label does not match a raw path, one entry is not enough,
// and a click with no target is suppressed after any two clicks.
TEST_F(StepHistory, DuplicateClicks) {
    const auto history = [](std::vector<std::string> labels) {
        engine::types::AppState state;
        for (auto& label : labels) state.action_history.push_back({.action = std::move(label)});
        return state;
    };
    struct Case {
        std::vector<std::string> labels;
        std::optional<std::string> target;
        bool duplicate;
    };
    const Case cases[] = {
        {{"CLICK:P", "CLICK:P"}, "P", true},
        {{"CLICK:P (FAILED)", "CLICK:P (FAILED)"}, "P", true},
        {{"CLICK:P10", "CLICK:P10"}, "P1", false},  // the target is compared whole
        {{"CLICK:3 Button:Save", "CLICK:3 Button:Save"}, "P", false},
        {{"CLICK:P"}, "P", false},
        {{"TYPE:P:x", "CLICK:P"}, "P", false},
        {{"CLICK:A", "CLICK:B"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        {
            // Cleared for each case, so the count below sees only the record this case's
            // suppression writes into the global state, not the history passed in.
            std::lock_guard lock(APP_STATE().mutex);
            APP_STATE().value = engine::types::AppState{};
        }
        const AgentAction click{ActionType::ClickElement, "Mail", c.target, std::nullopt, "again"};
        EXPECT_EQ(suppress_duplicate_click(history(c.labels), click), c.duplicate) << c.labels.front();
        std::lock_guard lock(APP_STATE().mutex);
        EXPECT_EQ(APP_STATE().value->action_history.size(), c.duplicate ? 1u : 0u);
        if (c.duplicate) {
            // A suppressed click is recorded with its reasoning first, then the warning.
            EXPECT_TRUE(APP_STATE().value->action_history[0].result.starts_with("again | ⚠️ SUPPRESSED"));
        }
    }
}

}  // namespace
