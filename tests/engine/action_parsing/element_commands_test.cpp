/*
 * Checks the CLICK, TYPE and PRESS parsers on whole replies. Each reply goes through
 * expect_replies with a resolver of numbered buttons, where element N resolves to the path
 * AXButton:Item N. The helpers typed and clicked fix the application name and the reasoning r that
 * every " || r" suffix supplies, so each row reads as a reply and its expected action or error.
 * Later tests use a resolver without state and one without an application name, and call the parse
 * functions directly to see their default reasonings.
 */
#include "engine/action_parsing/element_commands.hpp"

#include <gtest/gtest.h>

#include "reply_cases.hpp"

namespace {

using namespace reply_cases;
namespace parsing = engine::action_parsing;

// Application name carried by every expected action built from the default resolver.
const std::string kSafari = "Safari";

ParsedAction typed(std::string target, Parameters parameters, std::string reasoning = "r") {
    return action(ActionType::TypeText, kSafari, std::move(target), std::move(parameters),
                  std::move(reasoning));
}

ParsedAction clicked(std::string target, std::string reasoning = "r") {
    return action(ActionType::ClickElement, kSafari, std::move(target), none, std::move(reasoning));
}

// Shared by the single case and by the list where -7 is the second piece. A list fails with the
// message of its first bad piece.
const std::string kInvalidSeven =
    "Invalid element reference '-7'. Please use a number to reference an element from the list.";

TEST(ElementCommands, ClickNumbersBecomePaths) {
    // The number may carry one plus sign and leading zeros. Words after it and a blank are
    // ignored, while -7, ++7 and words are refused. Indices are 1-based and end at 12: 0 and 13
    // are well formed but name no element. A repeated CLICK: keyword is dropped, including on each
    // piece of a ::: list, and the paths join with |||. 18446744073709551621 is 2^64 + 5, which
    // wrapped round would become the valid index 5.
    expect_replies({
        {"CLICK:12 (Save button) || r", clicked("AXButton:Item 12")},
        {"CLICK:CLICK:12 || r", clicked("AXButton:Item 12")},
        {"CLICK:+7 || r", clicked("AXButton:Item 7")},
        {"CLICK:007 || r", clicked("AXButton:Item 7")},
        {"CLICK:-7 || r", error(kInvalidSeven)},
        {"CLICK:seven || r",
         error("Invalid element reference 'seven'. Please use a number to reference an element "
               "from the list.")},
        {"CLICK:++7 || r",
         error("Invalid element reference '++7'. Please use a number to reference an element "
               "from the list.")},
        // Too large for an index: never wrapped round to a small one.
        {"CLICK:18446744073709551621 || r",
         error(
             "Invalid element reference '18446744073709551621'. Please use a number to reference an element "
             "from the list.")},
        {"CLICK: || r",
         error("Invalid element reference ''. Please use a number to reference an element from the list.")},
        {"CLICK:13 || r", error("No element found at index 13")},
        {"CLICK:0 || r", error("No element found at index 0")},
        {"CLICK:3:::CLICK:7:::9 || r", clicked("AXButton:Item 3|||AXButton:Item 7|||AXButton:Item 9")},
        {"CLICK:3::: || r",
         error("Invalid element reference ''. Please use a number to reference an element from the list.")},
        {"CLICK:3:::-7:::40 || r", error(kInvalidSeven)},
        {"CLICK:3:::40 || r", error("No element found at index 40")},
    });
}

TEST(ElementCommands, TypeTakesTheNumberBeforeTheFirstColon) {
    // The element number ends at the first colon, and everything after it, colons included, is the
    // text. Blanks around both are trimmed. Unlike CLICK, a note after the number makes it
    // invalid. Texts of a list join with ||| just as the paths do. A malformed pair reports only
    // its length ([1 chars] for "4"), so typed text stays out of the message. Without a separator
    // the reasoning becomes Executing: followed by the command.
    expect_replies({
        {"TYPE:4:a:b || r", typed("AXButton:Item 4", {{"text", "a:b"}})},
        {"TYPE:TYPE: 4 :  spaced out  || r", typed("AXButton:Item 4", {{"text", "spaced out"}})},
        {"TYPE:12 (search field):hello || r", error("Invalid element reference '12 (search field)'. Please "
                                                    "use a number to reference an element from "
                                                    "the list.")},
        {"TYPE:hello || r",
         error("Element number is required for TYPE command. Use TYPE:<element_number>:<text> format.")},
        {"TYPE:40:x || r", error("No element found at index 40")},
        {"TYPE:3:a:::4:b || r", typed("AXButton:Item 3|||AXButton:Item 4", {{"text", "a|||b"}})},
        // Unlike CLICK, the pieces of a list carry no keyword.
        {"TYPE:3:a:::TYPE:4:b || r",
         error(
             "Invalid element reference 'TYPE'. Please use a number to reference an element from the list.")},
        {"TYPE:3:a:::4 || r", error("Invalid element:text pair format: '[1 chars]'")},
        {"TYPE:3:a::: || r", error("Invalid element:text pair format: '[0 chars]'")},
        {"TYPE:4:hello", typed("AXButton:Item 4", {{"text", "hello"}}, "Executing: TYPE:4:hello")},
    });
}

TEST(ElementCommands, TypeFollowUpsOnlyInWholeReplies) {
    // Follow-up markers are matched case-insensitively, and only the last one is taken. Its key is
    // trimmed and lower-cased, its CLICK number is resolved like any index, and everything before
    // it, earlier markers included, stays in the text. An empty PRESS: marker leaves the whole
    // tail as text, and words after a follow-up number are ignored. A command reached after a
    // prose line keeps its markers as plain text.
    expect_replies({
        {"TYPE:4:hello::press:Enter || r",
         typed("AXButton:Item 4", {{"text", "hello"}, {"follow_up_key", "enter"}})},
        {"TYPE:4:hello:::PRESS: Tab  || r",
         typed("AXButton:Item 4", {{"text", "hello"}, {"follow_up_key", "tab"}})},
        {"TYPE:4:hello::PRESS: || r", typed("AXButton:Item 4", {{"text", "hello::PRESS:"}})},
        {"TYPE:4:x::PRESS:tab::CLICK:9 || r",
         typed("AXButton:Item 4", {{"text", "x::PRESS:tab"}, {"follow_up_click", "AXButton:Item 9"}})},
        {"TYPE:4:x::click:9::Press:Tab || r",
         typed("AXButton:Item 4", {{"text", "x::click:9"}, {"follow_up_key", "tab"}})},
        {"TYPE:3:a:::4:b::CLICK:9 now || r",
         typed("AXButton:Item 3|||AXButton:Item 4",
               {{"text", "a|||b"}, {"follow_up_click", "AXButton:Item 9"}})},
        // Markers are found by ASCII case folding, so text whose upper case is
        // longer ("ß", "ﬁ") is cut where it was received.
        {"TYPE:4:Straße ﬁle::press:Enter || r",
         typed("AXButton:Item 4", {{"text", "Straße ﬁle"}, {"follow_up_key", "enter"}})},
        {"TYPE:4:x::CLICK:nine || r",
         error("Invalid element reference 'nine' in TYPE follow-up CLICK. Please use a number.")},
        {"TYPE:4:x::CLICK: || r",
         error("Invalid element reference '' in TYPE follow-up CLICK. Please use a number.")},
        {"TYPE:4:x::CLICK:40 || r", error("No element found at index 40 for follow-up CLICK")},
        // The follow-up is resolved before the body.
        {"TYPE:40:x::CLICK:41 || r", error("No element found at index 41 for follow-up CLICK")},
        {"Now typing\nTYPE:4:hello::PRESS:Enter || r",
         typed("AXButton:Item 4", {{"text", "hello::PRESS:Enter"}})},
    });
}

TEST(ElementCommands, PressKeepsTheKeyText) {
    // The key keeps its case and its trailing words. A second PRESS: inside it is removed, leaving
    // Enter then Tab, and an empty key is still accepted.
    expect_replies({
        {"PRESS:cmd+l || focus",
         action(ActionType::PressKey, kSafari, none, Parameters{{"key", "cmd+l"}}, "focus")},
        {"PRESS:Enter then PRESS:Tab || r",
         action(ActionType::PressKey, kSafari, none, Parameters{{"key", "Enter then Tab"}}, "r")},
        {"PRESS: || r", action(ActionType::PressKey, kSafari, none, Parameters{{"key", ""}}, "r")},
    });
}

TEST(ElementCommands, NeedAnApplicationState) {
    const auto no_state = twelve_buttons().without_state();
    const auto missing = error("No application state available");
    // Every element command, PRESS and URL included, fails with the same message when the resolver
    // holds no state.
    expect_replies({{"CLICK:5 || r", missing},
                    {"CLICK:5:::6 || r", missing},
                    {"TYPE:4:a || r", missing},
                    {"TYPE:4:a:::5:b || r", missing},
                    {"PRESS:Enter || r", missing},
                    {"URL:3:https://example.com || r", missing}},
                   no_state);

    // Twelve numbered elements but no application name: the click still resolves, and the action's
    // application is empty.
    const auto unnamed = test_support::FakeElementResolver::numbered(12, std::nullopt);
    expect_replies({{"CLICK:5 || r", action(ActionType::ClickElement, "", "AXButton:Item 5", none, "r")}},
                   unnamed);
}

TEST(ElementCommands, OwnDefaultReasonings) {
    const auto& resolver = twelve_buttons();
    struct Case {
        ParsedAction got;
        const char* reasoning;
    };
    // Given an empty reasoning, each parser writes its own default. A single click names the
    // element's type and title, and a list counts its elements. A non-empty reasoning is kept as
    // given.
    const Case cases[] = {
        {parsing::parse_click_command("CLICK:5", "", resolver),
         "Clicking element 5 (Type: AXButton, Title: Item 5)"},
        {parsing::parse_click_command("CLICK:5:::6", "", resolver), "Clicking 2 elements sequentially"},
        {parsing::parse_type_command("TYPE:4:hi", "", resolver), "Typing 'hi' in element"},
        {parsing::parse_type_command("TYPE:4:a:::5:b", "", resolver), "Typing into 2 elements: a, b"},
        {parsing::parse_press_command("PRESS:enter", "", resolver), "Pressing key: 'enter'"},
        {parsing::parse_press_command("PRESS:enter", "given", resolver), "given"},
    };
    for (const auto& c : cases) {
        // A parse that yields nothing stops this case, and the expected reasoning labels the
        // failure.
        ASSERT_TRUE(c.got.has_value()) << c.reasoning;
        EXPECT_EQ(c.got->reasoning, c.reasoning);
    }
}

}  // namespace
