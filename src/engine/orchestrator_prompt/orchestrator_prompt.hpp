#pragma once
// The planner's side of agent mode: the three texts it is given (its system
// prompt, the first planning prompt of a run, the review prompt when the
// executor hands control back) and the small reply language it answers in:
//
//   PHASE 2: Compare prices        COMPLETE: <summary>       DIRECT_RESPONSE: <text>
//   1. <step>
//   2. <step>
//
// A bare numbered list is accepted as an unnamed phase. The parser is tolerant
// and never fails: what it cannot read comes back as ParseError.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/agent_mode_engine/agent_phase.hpp"

namespace engine::orchestrator_prompt {

struct PhaseDecision {
    agent_mode_engine::AgentPhase phase;
    bool operator==(const PhaseDecision&) const = default;
};
struct CompleteDecision {
    std::string summary;
    bool operator==(const CompleteDecision&) const = default;
};
struct DirectResponseDecision {
    std::string title;  // always "Quick Reply"
    std::string body;
    bool operator==(const DirectResponseDecision&) const = default;
};
struct ParseErrorDecision {
    std::string reply;  // as received, untrimmed
    bool operator==(const ParseErrorDecision&) const = default;
};

using OrchestratorDecision =
    std::variant<PhaseDecision, CompleteDecision, DirectResponseDecision, ParseErrorDecision>;

// The planner's system prompt; a role that is absent or empty adds no block.
// Reads the local date and the home folder.
std::string get_orchestrator_system_prompt_with_role(const std::optional<std::string>& role);

// "# TASK\n\n{objective}\n", the optional blocks that are given, then the tail.
std::string get_initial_planning_prompt(std::string_view objective,
                                        const std::optional<std::string>& additional_instructions,
                                        const std::vector<std::string>& available_apps,
                                        const std::optional<std::string>& ui_context);

struct ReviewInputs {
    std::string_view objective;
    std::string_view phase_name;
    std::uint32_t phase_number = 0;
    std::string_view report;
    std::string_view reason;
    std::string_view memory;  // empty is shown as "<empty>"
    std::string_view recent_actions;
    std::optional<std::string> ui_context;
};
std::string get_review_prompt(const ReviewInputs& inputs);

OrchestratorDecision parse_orchestrator_response(std::string_view reply);

// The steps of the lines that start with digits and '.' or ')', without that prefix.
std::vector<std::string> parse_numbered_steps(std::string_view text);

// A goal that names the phase when the name says something the first step does
// not, else the generic "complete every step" goal.
std::string generate_phase_goal(std::string_view name, const std::vector<std::string>& steps);

// The text after the first case-insensitive occurrence of `marker`, trimmed and
// without leading ':'; none when the marker is missing or nothing follows.
std::optional<std::string> extract_after(std::string_view text, std::string_view marker);

}  // namespace engine::orchestrator_prompt
