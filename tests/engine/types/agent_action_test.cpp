/*
 * Tests how agent actions are read from JSON and written as debug text. The action type is checked
 * alone, as a bare name or a one-key object, and as names that round-trip through `to_string`.
 * Whole action records are then parsed from JSON text, checking which keys are required and which
 * are optional, plus the exact error text for each refusal. The last test covers the debug form of
 * a record, including a string that is not valid UTF-8.
 */
#include "engine/types/agent_action.hpp"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace {

using engine::types::ActionType;
using nlohmann::json;

// A type is accepted as a bare string or as an object with exactly one key whose value is null.
// Matching is exact and case-sensitive, so other casings, prefixes, numbers, non-null object
// values and two-key objects are all refused.
TEST(ActionType, JsonFormsAreExactNames) {
    struct Case {
        const char* json_text;
        std::optional<ActionType> expected;
    };
    const Case cases[] = {
        {R"("ClickElement")", ActionType::ClickElement},
        {R"({"ClickElement": null})", ActionType::ClickElement},
        {R"("NavigateURL")", ActionType::NavigateURL},
        {R"("DelegateToCloud")", ActionType::DelegateToCloud},
        {R"("clickelement")", std::nullopt},
        {R"("Click")", std::nullopt},
        {R"("NavigateUrl")", std::nullopt},
        {R"(1)", std::nullopt},
        {R"({"ClickElement": {}})", std::nullopt},
        {R"({"ClickElement": null, "TypeText": null})", std::nullopt},
    };
    // When a case expects a type, its parse must succeed and give that type, and the error is
    // printed if it fails. Otherwise the parse must fail, but any error text will do.
    for (const auto& c : cases) {
        auto parsed = engine::types::action_type_from_json(json::parse(c.json_text));
        if (c.expected) {
            ASSERT_TRUE(parsed.has_value()) << c.json_text << ": " << parsed.error();
            EXPECT_EQ(*parsed, *c.expected) << c.json_text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.json_text;
        }
    }
}

TEST(ActionType, NamesRoundTripInDeclarationOrder) {
    EXPECT_EQ(engine::types::to_string(ActionType::LaunchApp), "LaunchApp");
    EXPECT_EQ(engine::types::to_string(ActionType::PowerPointCommand), "PowerPointCommand");
    // Casting each index below `kActionTypeCount` assumes the enum runs from 0 with no gaps, so
    // every declared type must map to a name that parses back to itself.
    for (std::size_t i = 0; i < engine::types::kActionTypeCount; ++i) {
        auto type = static_cast<ActionType>(i);
        EXPECT_EQ(engine::types::action_type_from_name(engine::types::to_string(type)), type);
    }
}

TEST(AgentAction, RequiredAndOptionalKeys) {
    // The unknown `extra` key does not stop the parse.
    auto full = engine::types::agent_action_from_json_text(
        R"({"action_type":"TypeText","app_name":"Notes","target_element":"3",
            "parameters":{"text":"hi"},"reasoning":"type it","extra":1})");
    ASSERT_TRUE(full.has_value()) << full.error();
    EXPECT_EQ(full->action_type, ActionType::TypeText);
    EXPECT_EQ(full->app_name, "Notes");
    EXPECT_EQ(full->target_element, "3");
    EXPECT_EQ(full->parameters, (std::map<std::string, std::string>{{"text", "hi"}}));
    EXPECT_EQ(full->reasoning, "type it");

    auto minimal = engine::types::agent_action_from_json_text(
        R"({"action_type":"Complete","app_name":null,"reasoning":"done"})");
    ASSERT_TRUE(minimal.has_value()) << minimal.error();
    // A null `app_name` reads the same as an absent one, and absent `target_element` and
    // `parameters` stay empty.
    EXPECT_FALSE(minimal->app_name || minimal->target_element || minimal->parameters);

    struct Failure {
        const char* text;
        const char* error;
    };
    // Error texts are compared exactly, so rewording them in the parser breaks this table.
    // Lowercase `complete` shows that variant names are case-sensitive here too.
    const Failure failures[] = {
        {R"({"action_type":"Complete"})", "missing field `reasoning`"},
        {R"({"reasoning":"x"})", "missing field `action_type`"},
        {R"({"action_type":"complete","reasoning":"x"})", "unknown variant `complete`"},
    };
    for (const auto& f : failures) {
        auto parsed = engine::types::agent_action_from_json_text(f.text);
        ASSERT_FALSE(parsed.has_value()) << f.text;
        EXPECT_EQ(parsed.error(), f.error);
    }
    // Parameter values must be strings, so a number value fails the whole record. Text that is not
    // JSON fails rather than throwing.
    EXPECT_FALSE(engine::types::agent_action_from_json_text(
                     R"({"action_type":"Complete","reasoning":"x","parameters":{"n":1}})")
                     .has_value());
    EXPECT_FALSE(engine::types::agent_action_from_json_text("CLICK:5").has_value());
}

TEST(AgentAction, DebugTextListsTheFiveFields) {
    // The fields are given in order: type, app name, target element, parameters, reasoning.
    engine::types::AgentAction action{ActionType::ClickElement, "Mail", std::nullopt, std::nullopt, "open it"};
    EXPECT_EQ(engine::types::debug_text(action),
              "AgentAction { action_type: ClickElement, app_name: \"Mail\", target_element: none, "
              "parameters: none, reasoning: \"open it\" }");
    // The 0xFF byte is never valid UTF-8. The debug text must still be produced and keep the
    // readable part.
    action.reasoning = "bad \xFF byte";  // must not throw
    EXPECT_NE(engine::types::debug_text(action).find("bad"), std::string::npos);
}

}  // namespace
