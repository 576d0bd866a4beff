#pragma once
// Tables of replies and the action (or error text) each must give, checked
// through parse_agent_action with twelve numbered buttons in "Safari".

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/action_parsing/parse_agent_action.hpp"
#include "support/fake_element_resolver.hpp"

namespace reply_cases {

using engine::action_parsing::Parameters;
using engine::action_parsing::ParsedAction;
using engine::types::ActionType;
using engine::types::AgentAction;

struct ReplyCase {
    std::string reply;
    ParsedAction expected;
};

inline ParsedAction action(ActionType type, std::optional<std::string> app_name,
                           std::optional<std::string> target, std::optional<Parameters> parameters,
                           std::string reasoning) {
    return AgentAction{type, std::move(app_name), std::move(target), std::move(parameters),
                       std::move(reasoning)};
}

// A chain or batch of Office commands, kept whole until it runs.
inline ParsedAction office_chain(ActionType type, std::string command, std::string raw_input) {
    return action(type, std::nullopt, std::nullopt,
                  Parameters{{"command", std::move(command)}, {"raw_input", std::move(raw_input)}}, "r");
}

inline ParsedAction error(std::string text) { return core::fail(std::move(text)); }

inline constexpr std::nullopt_t none = std::nullopt;

// The error of a reply that no command row takes and that is no JSON either.
inline ParsedAction not_a_command(const std::string& reply) {
    return error("Invalid command format. Response: '" + reply + "'. Error: expected a JSON object");
}

inline const test_support::FakeElementResolver& twelve_buttons() {
    static const auto resolver = test_support::FakeElementResolver::numbered(12, "Safari");
    return resolver;
}

inline void expect_same(const ParsedAction& got, const ParsedAction& want, const std::string& reply) {
    using engine::types::debug_text;
    if (want) {
        ASSERT_TRUE(got.has_value()) << reply << "\n  gave the error: " << got.error();
        EXPECT_EQ(debug_text(*got), debug_text(*want)) << reply;
    } else {
        ASSERT_FALSE(got.has_value()) << reply << "\n  gave: " << debug_text(*got);
        EXPECT_EQ(got.error(), want.error()) << reply;
    }
}

inline void expect_replies(const std::vector<ReplyCase>& cases,
                           const engine::action_parsing::ElementResolver& resolver = twelve_buttons()) {
    for (const auto& c : cases)
        expect_same(engine::action_parsing::parse_agent_action(c.reply, resolver), c.expected, c.reply);
}

}  // namespace reply_cases
