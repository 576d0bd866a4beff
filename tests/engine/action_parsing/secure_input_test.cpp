// Text typed into a secure field, by TYPE or as an address typed into an
// element, is marked at parse time and shown nowhere: the default reasoning
// carries a mask.

#include "engine/action_parsing/secure_input.hpp"

#include <gtest/gtest.h>

#include "engine/action_parsing/module_log.hpp"
#include "engine/action_parsing/parse_agent_action.hpp"
#include "support/fake_element_resolver.hpp"
#include "support/log_capture.hpp"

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
        {"URL:2:hunter2", true, "Executing: URL:2:[secure text, 7 chars]"},
        {"URL:3:example.test", false, "Executing: URL:3:example.test"},
        {R"({"action_type": "NavigateURL", "app_name": "Browser", "target_element": "AXTextField:Password", )"
         R"("parameters": {"url": "hunter2"}, "reasoning": "sign in"})",
         true, "sign in"},
    };
    const auto form = sign_in_form();
    for (const auto& c : cases) {
        auto action = parse_agent_action(c.reply, form);
        ASSERT_TRUE(action) << c.reply << ": " << action.error();
        EXPECT_EQ(types_into_secure_field(*action), c.secure) << c.reply;
        EXPECT_EQ(action->reasoning, c.reasoning) << c.reply;
        EXPECT_EQ(secure_texts(*action), c.secure ? std::vector<std::string>{"hunter2"} : std::vector<std::string>{})
            << c.reply;
    }
}

// Keys aimed at a plain field that land in the password field with the focus:
// the typing is secure though the element the command names is not, so its
// default reasoning, cut before the texts were marked, is cut again with them
// masked and keeps no piece of them, and the warning about the missing
// reasoning shows none of them.
class FocusInThePassword final : public ElementResolver {
public:
    std::optional<ActionableElement> element_by_index(std::size_t n) const override {
        return form.element_by_index(n);
    }
    std::optional<ActionableElement> element_by_path(std::string_view p) const override {
        return form.element_by_path(p);
    }
    bool is_secure_target(std::string_view, std::optional<std::string_view>) const override { return true; }
    std::optional<engine::types::AppState> current_app_state() const override {
        return form.current_app_state();
    }

private:
    test_support::FakeElementResolver form = sign_in_form();
};

TEST(SecureInput, ADefaultReasoningCutInsideASecureTextIsCutAgainWithItMasked) {
    const std::string token = "tok-83jd92kd83jd92kd83jd92kd83jd92kd83jd92kd-9x7";
    const struct {
        std::string reply;
        std::string reasoning;
    } cases[] = {
        {"TYPE:3:" + token, "Executing: TYPE:3:[secure text, 48 chars]"},
        {"Signing in.\nTYPE:3:" + token, "Executing: TYPE:3:[secure text, 48 chars]"},
        {"GOOGLE_SEARCH:" + token, "Executing: GOOGLE_SEARCH:[secure text, 48 chars]"},
        {"URL:3:" + token, "Executing: URL:3:[secure text, 48 chars]"},
        {"Signing in.\nURL:3:" + token, "Executing: URL:3:[secure text, 48 chars]"},
        {"TYPE:3:" + token + " || signing in", "signing in"},
    };
    const FocusInThePassword focus;
    for (const auto& c : cases) {
        test_support::LogCapture log(logger());
        auto action = parse_agent_action(c.reply, focus);
        ASSERT_TRUE(action) << c.reply << ": " << action.error();
        EXPECT_TRUE(types_into_secure_field(*action)) << c.reply;
        EXPECT_EQ(action->reasoning, c.reasoning) << c.reply;
        for (const auto& line : log.lines()) EXPECT_EQ(line.find("83jd92kd"), std::string::npos) << line;
    }
}

}  // namespace
