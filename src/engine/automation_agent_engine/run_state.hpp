#pragma once
// The state of the one run in progress, shared with entry points, commands, bots,
// the bridge and the scheduler. Each global is created on first use with its
// initial value and lives for the process; each sits behind its own mutex
// (core::Guarded), except the counters, INTERRUPT_CURRENT_ACTION and CLARIFICATION_AWAITED,
// which are atomics. SHOULD_STOP_EXECUTION (stop_execution.hpp) is the flag façade of the
// running run's stop token; RUN_SLOT (run_slot.hpp) admits one run at a time.
//
// Lock order. A lock is held only to read, copy, replace or append, never across
// a wait, a model call or a sleep. Where two are held together:
//   1. CURRENT_EXECUTION_RUN_ID before CURRENT_STEP_ID, MEMORY_STORE or the
//      database connection's lock (step rows, memory-log rows and the closing of
//      the run are written while the run id is held);
//   2. APP_STATE before ELEMENT_CACHE;
//   3. DISPLAY_TO_CACHE_MAP before ELEMENT_CACHE;
//   4. USAGE_PAUSED before PAUSE_START_TIME before TOTAL_PAUSED_DURATION (a
//      pause that owns the usage timer ends it while USAGE_PAUSED is held, and
//      holds PAUSE_START_TIME while TOTAL_PAUSED_DURATION grows; usage_pause.hpp);
//   5. CURRENT_USAGE_SESSION_ID before SESSION_START_TIME and the database
//      connection's lock (the usage session is closed while its id is held, so
//      a tick meanwhile waits for it);
//   6. SESSION_START_TIME before each of the pause globals of 4, taken one at a
//      time (the billed time reads them while it holds the session's start).
// No other pair is ever nested; the run slot's lock and the run log's lock are
// always taken alone. tests/support/run_state_reset.cpp restores every global
// here, so a new global gets a line there too.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/guarded.hpp"
#include "engine/types/app_state.hpp"
#include "engine/types/run_records.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/actionable_element.hpp"

namespace engine::automation_agent_engine {

using window_details_collector::macos::macos_action_detector_engine::ActionableElement;
using SteadyTime = std::chrono::steady_clock::time_point;

enum class MessagePriority { Normal, Urgent };

// "Normal" or "Urgent".
const char* debug_text(MessagePriority priority);

// One message the user sent while a run was going on.
struct QueuedUserMessage {
    std::string message;
    std::string received_at;  // local time, "%H:%M:%S"
    MessagePriority priority = MessagePriority::Urgent;

    bool operator==(const QueuedUserMessage&) const = default;
};

// The URLs that fetching has tried in one run, and those it fetched.
struct FetchedUrls {
    std::int64_t run_id = 0;
    std::set<std::string> fetched;
    std::set<std::string> succeeded;
};

core::Guarded<std::optional<types::ExecutionState>>& AUTOMATION_STATE();
// The last observation together with the run's action history.
core::Guarded<std::optional<types::AppState>>& APP_STATE();
// Set by complete_takeover; the takeover wait clears it.
core::Guarded<bool>& TAKEOVER_COMPLETE();
// The user's last answer to a clarification question.
core::Guarded<std::optional<std::string>>& CLARIFICATION_RESPONSE();
// A clarification question waits for its answer: set before the question is
// announced, cleared when its wait ends however it ends.
std::atomic<bool>& CLARIFICATION_AWAITED();
core::Guarded<std::optional<std::int64_t>>& CURRENT_USAGE_SESSION_ID();
core::Guarded<std::optional<SteadyTime>>& SESSION_START_TIME();
core::Guarded<std::optional<std::int64_t>>& CURRENT_EXECUTION_RUN_ID();
core::Guarded<std::optional<std::int64_t>>& CURRENT_STEP_ID();
core::Guarded<std::optional<FetchedUrls>>& FETCHED_URLS();
// A follow-up request that replaces the automation's own objective.
core::Guarded<std::optional<std::string>>& CURRENT_OBJECTIVE_OVERRIDE();
core::Guarded<bool>& USAGE_PAUSED();
core::Guarded<std::optional<SteadyTime>>& PAUSE_START_TIME();
// The finished pauses of this run, summed.
core::Guarded<std::chrono::steady_clock::duration>& TOTAL_PAUSED_DURATION();
core::Guarded<types::RefreshMetrics>& REFRESH_METRICS();
// The working-memory text (working_memory.hpp writes it).
core::Guarded<std::string>& MEMORY_STORE();
// Oldest first.
core::Guarded<std::vector<QueuedUserMessage>>& USER_MESSAGE_QUEUE();
// A user message arrived since the queue was last injected into the conversation.
std::atomic<bool>& INTERRUPT_CURRENT_ACTION();
// "[%H:%M:%S] message" lines, oldest first, shown in every decision prompt.
core::Guarded<std::vector<std::string>>& USER_MESSAGES_LOG();
// One entry per numbered element line of the last observation.
core::Guarded<std::vector<ActionableElement>>& ELEMENT_CACHE();
// Entry k: the ELEMENT_CACHE index of display number k + 1.
core::Guarded<std::vector<std::size_t>>& DISPLAY_TO_CACHE_MAP();

// The step loops take a number with one fetch_add.
inline std::atomic<std::int32_t> STEP_NUMBER{0};
inline std::atomic<std::int32_t> REPLAN_COUNT{0};
// Failed actions in a row (agent mode).
inline std::atomic<std::uint32_t> CONSECUTIVE_FAILURES{0};

}  // namespace engine::automation_agent_engine
