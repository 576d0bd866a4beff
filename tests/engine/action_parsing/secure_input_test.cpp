// Text typed into a secure field is marked at parse time and shown nowhere: the
// default reasoning carries a mask, and log texts show typed texts as lengths.

#include "engine/action_parsing/secure_input.hpp"

#include <gtest/gtest.h>

#include "engine/action_parsing/parse_agent_action.hpp"
#include "support/fake_element_resolver.hpp"

namespace {

using namespace engine::action_parsing;

// Element 2 is a password field, 1 and 3 are plain text fields.
test_support::FakeElementResolver sign_in_form() {
    std::vector<ActionableElement> elements(3);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        elements[i].role = "AXTextField";
        elements[i].title = i == 1 ? "Password" : "Field " + std::to_string(i + 1);
        elements[i].path = "AXTextField:" + elements[i].title;
    }
    elements[1].subrole = "AXSecureTextField";
    engine::types::AppState state;
    state.active_app = "Browser";
    return {std::move(elements), std::move(state)};
}

TEST(SecureInput, TypingIntoAPasswordFieldIsMarkedAndItsDefaultReasoningMasked) {
    struct Case {
        std::string reply;
        bool secure;
        std::string reasoning;
    };
    const Case cases[] = {
        {"TYPE:2:hunter2 || sign in", true, "sign in"},
        {"TYPE:2:hunter2", true, "Executing: TYPE:2:[secure text, 7 chars]"},
        {"Signing in.\nTYPE:2:hunter2", true, "Executing: TYPE:2:[secure text, 7 chars]"},
        {"TYPE:1:alex:::2:hunter2", true, "Executing: TYPE:1:alex:::2:[secure text, 7 chars]"},
        {"TYPE:1:alex", false, "Executing: TYPE:1:alex"},
        {"TYPE:3:hunter2::PRESS:enter", false, "Executing: TYPE:3:hunter2::PRESS:enter"},
    };
    const auto form = sign_in_form();
    for (const auto& c : cases) {
        auto action = parse_agent_action(c.reply, form);
        ASSERT_TRUE(action) << c.reply << ": " << action.error();
        EXPECT_EQ(types_into_secure_field(*action), c.secure) << c.reply;
        EXPECT_EQ(action->reasoning, c.reasoning) << c.reply;
    }
}

TEST(SecureInput, TypedTextsBecomeTheirLengthsWhereverTheCommandStands) {
    const std::pair<std::string, std::string> cases[] = {
        {"TYPE:3:hello || greet", "TYPE:3:[5 chars] || greet"},
        {"TYPE:3:a || b:::4:secret || two fields", "TYPE:3:[6 chars]:::4:[6 chars] || two fields"},
        {"TYPE:3:ab:::4:c:d || two", "TYPE:3:[2 chars]:::4:[3 chars] || two"},
        {"Let me type.\nTYPE:3:pw || in the box\nthanks", "Let me type.\nTYPE:3:[2 chars] || in the box\nthanks"},
        {"TYPE:hello", "TYPE:[5 chars]"},
        {"I will enter TYPE:3:pw now", "I will enter TYPE:3:[6 chars]"},
        {"Response: 'TYPE:3:pw'. Error: x\nnext", "Response: 'TYPE:3:[13 chars]\nnext"},
        {"CLICK:3 || TYPE:3:x", "CLICK:3 || TYPE:3:[1 chars]"},
        {"EXCEL_TYPE:A1:7 || cells", "EXCEL_TYPE:A1:[1 chars] || cells"},
        {"WAIT:1 || settle", "WAIT:1 || settle"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(without_typed_texts(text), shown) << text;
}

}  // namespace
