#pragma once
// The desktop arms of a step's action: launching, clicking, typing, opening an
// address, waiting and pressing keys, through the acting engine. Typed texts
// reach the log as their lengths only; a text the desktop typed into a secure
// field becomes one of the run's typed secrets (core/typed_secrets.hpp). Typing
// goes character by character and types the whole text however long; every
// click of a list takes its pauses, so one action acts on at most
// kMostElementsPerAction elements. A stop ends an arm between two characters or
// two elements.

#include <cstddef>

#include "engine/automation_agent_engine/terminal_actions.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

// The most elements one click or typing action acts on.
inline constexpr std::size_t kMostElementsPerAction = 50;

// The longest WaitTime a model can ask for.
inline constexpr std::chrono::seconds kLongestWait{300};

// How long a WaitTime waits: "wait_time" as written, in whole seconds (1 when
// absent or not a plain unsigned number), at most kLongestWait.
struct WaitLength {
    std::chrono::seconds seconds;
    bool capped = false;  // more than kLongestWait was asked
};
WaitLength wait_length(const types::AgentAction& action);

ActionOutcome launch_app_action(const types::AgentAction& action);
ActionOutcome click_action(const RunContext& run, const types::AgentAction& action);
ActionOutcome type_action(const RunContext& run, const types::AgentAction& action);
ActionOutcome navigate_action(const RunContext& run, const types::AgentAction& action);
// "Waited {n}s", saying so when the wait was capped; a stop ends it early with
// "Waited {n}s of {m}s before a stop".
ActionOutcome wait_action(const RunContext& run, const types::AgentAction& action);
ActionOutcome press_key_action(const types::AgentAction& action);

}  // namespace engine::automation_agent_engine
