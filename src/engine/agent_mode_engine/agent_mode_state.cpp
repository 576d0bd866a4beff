/*
 * Keeps the process-wide agent-mode globals (current phase, phase history and active role), each
 * in its own Guarded value with its own mutex, and offers start, clean-up and read operations over
 * them. Writers assign through `set` under one lock at a time. Readers take copies through
 * copy_of, so no caller works on the data while holding a lock. The executor prompt is built from
 * one phase snapshot plus a copy of the role. Memory saving is handed to the memory manager.
 */
#include "engine/agent_mode_engine/agent_mode_state.hpp"

#include <fmt/format.h>

#include <mutex>

#include "core/guarded.hpp"
#include "core/text_cut.hpp"
#include "engine/agent_mode_engine/module_log.hpp"
#include "engine/agent_mode_engine/plan_loop.hpp"
#include "engine/automation_agent_agentic_prompt/automation_agent_agentic_prompt.hpp"
#include "engine/memory_manager/memory_manager.hpp"

namespace engine::agent_mode_engine {
namespace {

// Bytes of the saved text that are echoed back in handle_memory_command's reply.
constexpr std::size_t kSavedPreviewBytes = 50;

// Assigns under the global's own lock; `U` is forwarded so a temporary such as an empty vector is
// moved in rather than copied.
template <class T, class U>
void set(core::Guarded<T>& global, U&& value) {
    std::lock_guard lock(global.mutex);
    global.value = std::forward<U>(value);
}

// Numbers the steps from 1: {"Open app", "Save"} gives "1. Open app\n2. Save", and an empty list
// gives an empty string.
std::string numbered(const std::vector<std::string>& steps) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < steps.size(); ++i) lines.push_back(fmt::format("{}. {}", i + 1, steps[i]));
    return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace

// A function-local static is built on the first call and shared by every later caller; the
// language makes that first construction thread-safe.
core::Guarded<std::optional<AgentPhase>>& CURRENT_PHASE() {
    static core::Guarded<std::optional<AgentPhase>> global;
    return global;
}

core::Guarded<std::vector<PhaseResult>>& PHASE_HISTORY() {
    static core::Guarded<std::vector<PhaseResult>> global;
    return global;
}

core::Guarded<std::optional<std::string>>& ACTIVE_ROLE_CONTENT() {
    static core::Guarded<std::optional<std::string>> global;
    return global;
}

void init_agent_mode(std::string_view objective, const std::optional<std::string>& role) {
    set(CURRENT_PHASE(), std::nullopt);
    set(PHASE_HISTORY(), std::vector<PhaseResult>{});
    set(ACTIVE_ROLE_CONTENT(), role);
    // The globals are reset before the run memory starts, so nothing left over from the previous
    // run reaches the new run's prompts.
    memory_manager::init_memory(true);
    logger()->info("Agent mode initialized for objective: {}", core::text_cut::echo(objective));
}

void cleanup_agent_mode() {
    set(CURRENT_PHASE(), std::nullopt);
    set(PHASE_HISTORY(), std::vector<PhaseResult>{});
    set(PLAN_CALL_HISTORY(), std::vector<PlanCallRecord>{});
    memory_manager::clear_memory();
    logger()->info("Agent mode cleaned up");
}

// Works on a snapshot, so the returned counts are consistent with one another even if the phase
// changes right after.
std::optional<PhaseInfo> get_current_phase_info() {
    const auto phase = get_current_phase_snapshot();
    if (!phase) return std::nullopt;
    return PhaseInfo{.name = phase->name,
                     .goal = phase->goal,
                     .completed_steps = phase->completed_steps.size(),
                     .phase_number = phase->phase_number,
                     .step_count = phase->steps.size()};
}

std::optional<AgentPhase> get_current_phase_snapshot() { return copy_of(CURRENT_PHASE()); }

// Moves names out of a private copy of the history. `completed` keeps its default of true, because
// PhaseResult records no outcome.
std::vector<PhaseHistoryEntry> get_phase_history() {
    std::vector<PhaseHistoryEntry> out;
    for (auto& result : copy_of(PHASE_HISTORY()))
        out.push_back({.phase_name = std::move(result.phase_name), .phase_number = result.phase_number});
    return out;
}

std::string handle_memory_command(std::string_view text) {
    constexpr std::string_view kPrefix = "MEMORY_SAVE:";
    // The prefix match is exact and case-sensitive: "memory_save:x" saves the whole text, prefix
    // included.
    const std::string saved(text.starts_with(kPrefix) ? text.substr(kPrefix.size()) : text);
    // Saving never fails: the memory folds old entries instead of refusing.
    (void)memory_manager::save_to_memory(saved);
    // The preview is at most 50 bytes, and "..." is appended even when the saved text is shorter
    // than that.
    return fmt::format("Saved to memory: {}...", core::text_cut::head_bytes(saved, kSavedPreviewBytes));
}

std::string get_executor_system_prompt(std::string_view objective) {
    // One snapshot feeds every phase field, so name, goal and steps always come from the same
    // phase.
    const auto phase = get_current_phase_snapshot();
    automation_agent_agentic_prompt::AgenticPromptInputs inputs{
        .objective = std::string(objective), .role_content = copy_of(ACTIVE_ROLE_CONTENT())};
    if (phase) {
        inputs.phase_name = phase->name;
        inputs.phase_goal = phase->goal;
        inputs.steps = numbered(phase->steps);
        // An empty hint leaves the prompt input's default untouched instead of passing an empty
        // string.
        if (!phase->next_phase_hint.empty()) inputs.next_phase_hint = phase->next_phase_hint;
    }
    return automation_agent_agentic_prompt::get_agentic_system_prompt_with_context(inputs);
}

}  // namespace engine::agent_mode_engine
