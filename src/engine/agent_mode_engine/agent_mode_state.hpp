#pragma once
// The process-wide state of an agent-mode run: the phase the executor works on,
// the phases the planner moved past and the active role. Each global sits
// behind its own mutex; no operation holds two at once or holds one across a
// model call. The state survives between runs until the next init or clean-up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.hpp"
#include "engine/agent_mode_engine/agent_phase.hpp"

namespace engine::agent_mode_engine {

struct PhaseResult {
    std::string phase_name;
    std::uint32_t phase_number = 0;
    bool operator==(const PhaseResult&) const = default;
};

core::Guarded<std::optional<AgentPhase>>& CURRENT_PHASE();
// Oldest first.
core::Guarded<std::vector<PhaseResult>>& PHASE_HISTORY();
core::Guarded<std::optional<std::string>>& ACTIVE_ROLE_CONTENT();

// Clears phase and history, sets the role and starts the run memory in agent
// mode. The PLAN-call history is kept.
void init_agent_mode(std::string_view objective, const std::optional<std::string>& role);
// Clears phase, history, PLAN-call history and run memory; the role stays.
void cleanup_agent_mode();

struct PhaseInfo {
    std::string name;
    std::string goal;
    std::size_t completed_steps = 0;
    std::uint32_t phase_number = 0;
    std::size_t step_count = 0;
    bool operator==(const PhaseInfo&) const = default;
};
std::optional<PhaseInfo> get_current_phase_info();
// A copy of the current phase; none outside agent mode.
std::optional<AgentPhase> get_current_phase_snapshot();

struct PhaseHistoryEntry {
    std::string phase_name;
    std::uint32_t phase_number = 0;
    bool completed = true;
    bool operator==(const PhaseHistoryEntry&) const = default;
};
std::vector<PhaseHistoryEntry> get_phase_history();

// Saves the text after an exact "MEMORY_SAVE:" (else the whole text) to the run
// memory; "Saved to memory: {first 50 bytes}...".
std::string handle_memory_command(std::string_view text);

// The executor prompt for the current phase and role.
std::string get_executor_system_prompt(std::string_view objective);

}  // namespace engine::agent_mode_engine
