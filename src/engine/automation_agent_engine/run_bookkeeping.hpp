#pragma once
// The step loop's ties to the run's books: closing the execution run, the
// progress notice the front end gets at the end, and the run's long-term memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

// Closes the run row (status, completion time, error, working memory as its
// clipboard) while CURRENT_EXECUTION_RUN_ID is held, clears the run and step
// ids and closes the run log. A second call only clears and closes again.
void finalize_execution_run(const RunContext& run, std::string_view status,
                            const std::optional<std::string>& error_message);

// Only a report of exactly 100 reaches the front end, as "playback_status".
core::Result<void> update_execution_progress(const RunContext& run, const std::optional<std::string>& message,
                                             float progress);

// The run's long-term memory entries, oldest first, joined by "\n---\n"; none
// when there are none or they cannot be read.
std::optional<std::string> load_long_term_memory_for_run(const RunContext& run, std::int64_t run_id);

}  // namespace engine::automation_agent_engine
