/*
 * Defines every run-state global as a function-local static inside its accessor, so each is built
 * on its first call, with the thread-safe initialization the language guarantees, and lives until
 * the process exits. Every call returns a reference to that same object; the accessors take no
 * lock themselves, so each caller locks the Guarded value or loads the atomic.
 */
#include "engine/automation_agent_engine/run_state.hpp"

namespace engine::automation_agent_engine {

// Only Urgent reads "Urgent"; Normal, and any other value a cast to the enum could produce, reads
// "Normal".
const char* debug_text(MessagePriority priority) {
    return priority == MessagePriority::Urgent ? "Urgent" : "Normal";
}

// Starts as an empty optional, so readers find no state until something stores one; the other
// optional globals below start empty the same way.
core::Guarded<std::optional<types::ExecutionState>>& AUTOMATION_STATE() {
    static core::Guarded<std::optional<types::ExecutionState>> global;
    return global;
}

core::Guarded<std::optional<types::AppState>>& APP_STATE() {
    static core::Guarded<std::optional<types::AppState>> global;
    return global;
}

core::Guarded<bool>& TAKEOVER_COMPLETE() {
    static core::Guarded<bool> global;
    return global;
}

core::Guarded<std::optional<std::string>>& CLARIFICATION_RESPONSE() {
    static core::Guarded<std::optional<std::string>> global;
    return global;
}

core::Guarded<std::optional<std::int64_t>>& CURRENT_USAGE_SESSION_ID() {
    static core::Guarded<std::optional<std::int64_t>> global;
    return global;
}

core::Guarded<std::optional<SteadyTime>>& SESSION_START_TIME() {
    static core::Guarded<std::optional<SteadyTime>> global;
    return global;
}

core::Guarded<std::optional<std::int64_t>>& CURRENT_EXECUTION_RUN_ID() {
    static core::Guarded<std::optional<std::int64_t>> global;
    return global;
}

core::Guarded<std::optional<std::int64_t>>& CURRENT_STEP_ID() {
    static core::Guarded<std::optional<std::int64_t>> global;
    return global;
}

// Carries the id of the run it belongs to next to its two sets, so URLs recorded under an earlier
// run can be told apart from the current run's.
core::Guarded<std::optional<FetchedUrls>>& FETCHED_URLS() {
    static core::Guarded<std::optional<FetchedUrls>> global;
    return global;
}

core::Guarded<std::optional<std::string>>& CURRENT_OBJECTIVE_OVERRIDE() {
    static core::Guarded<std::optional<std::string>> global;
    return global;
}

core::Guarded<bool>& USAGE_PAUSED() {
    static core::Guarded<bool> global;
    return global;
}

core::Guarded<std::optional<SteadyTime>>& PAUSE_START_TIME() {
    static core::Guarded<std::optional<SteadyTime>> global;
    return global;
}

core::Guarded<std::chrono::steady_clock::duration>& TOTAL_PAUSED_DURATION() {
    static core::Guarded<std::chrono::steady_clock::duration> global;
    return global;
}

core::Guarded<types::RefreshMetrics>& REFRESH_METRICS() {
    static core::Guarded<types::RefreshMetrics> global;
    return global;
}

core::Guarded<std::string>& MEMORY_STORE() {
    static core::Guarded<std::string> global;
    return global;
}

core::Guarded<std::vector<QueuedUserMessage>>& USER_MESSAGE_QUEUE() {
    static core::Guarded<std::vector<QueuedUserMessage>> global;
    return global;
}

// Plain atomics rather than Guarded values, both started explicitly at false, so the flag can be
// set or tested without taking any lock.
std::atomic<bool>& CLARIFICATION_AWAITED() {
    static std::atomic<bool> global{false};
    return global;
}

std::atomic<bool>& INTERRUPT_CURRENT_ACTION() {
    static std::atomic<bool> global{false};
    return global;
}

core::Guarded<std::vector<std::string>>& USER_MESSAGES_LOG() {
    static core::Guarded<std::vector<std::string>> global;
    return global;
}

core::Guarded<std::vector<ActionableElement>>& ELEMENT_CACHE() {
    static core::Guarded<std::vector<ActionableElement>> global;
    return global;
}

// Read together with ELEMENT_CACHE: display number 3, for example, is looked up at entry 2, and
// the value stored there is the index into ELEMENT_CACHE.
core::Guarded<std::vector<std::size_t>>& DISPLAY_TO_CACHE_MAP() {
    static core::Guarded<std::vector<std::size_t>> global;
    return global;
}

}  // namespace engine::automation_agent_engine
