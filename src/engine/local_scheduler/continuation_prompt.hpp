#pragma once
// The texts of a scheduled continuation: today's date, the follow-up request
// and what the continued run is told.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/time.hpp"
#include "engine/local_scheduler/scheduled_runs.hpp"

namespace engine::local_scheduler {

// "Sunday, December 13, 2026": the local date with English names whatever the
// process's locale (the window sets the user's).
std::string english_long_date(core::time::Instant t);

// "(Today's date is {date}). {prompt trimmed}", or "... Continue this run." when
// the prompt is absent or blank.
std::string follow_up_request(std::string_view date, const std::optional<std::string>& prompt);

ContinuationRequest continuation_request(std::int64_t automation_id, std::int64_t execution_run_id,
                                         std::string_view automation_name,
                                         const std::optional<std::string>& completion_message,
                                         std::string follow_up);

}  // namespace engine::local_scheduler
