#pragma once
// The planner consultation of agent mode: one model call on the configured
// service, and the review that asks for the next phase and applies the answer
// to the phase state. No lock is held across a model call.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/agent_mode_engine/executor_replies.hpp"
#include "engine/orchestrator_prompt/orchestrator_prompt.hpp"
#include "engine/run_context.hpp"

namespace engine::agent_mode_engine {

inline constexpr std::uint32_t kOrchestratorMaxTokens = 4000;

// One stateless call with the provider and credential `api_choice` names; the
// reply text (a secret typed in the run masked) or the error, never retried.
core::Result<std::string> call_orchestrator_llm(const RunContext& run, std::string_view system_prompt,
                                                std::string_view user_prompt);

// Reviews the executor's progress with the planner (one reformat retry for an
// unreadable reply) and applies the decision to the current phase and history.
// Fails only when the first call fails; then nothing changes.
core::Result<orchestrator_prompt::OrchestratorDecision> request_next_phase(
    const RunContext& run, std::string_view objective, const PlanRequest& request,
    std::string_view recent_actions, const std::optional<std::string>& ui_context);

}  // namespace engine::agent_mode_engine
