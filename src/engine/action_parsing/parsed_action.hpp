#pragma once
// What a parser of the action language answers.

#include <map>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::action_parsing {

using Parameters = std::map<std::string, std::string>;

// One action, or the error text the model is shown.
using ParsedAction = core::Result<types::AgentAction>;

// A parser of a command table answers none when the text starts with none of its
// command names, so that the dispatch tries the next one.
using TableParse = std::optional<ParsedAction>;

// `reasoning`, or the default when it is empty.
template <class MakeDefault>
std::string reasoning_or(std::string reasoning, MakeDefault make_default) {
    if (reasoning.empty()) return make_default();
    return reasoning;
}

}  // namespace engine::action_parsing
