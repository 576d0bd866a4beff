#pragma once
// The schedule a chat asks for: at the full hour, in the machine's local time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace configuration::state {
class ServiceAccess;
}

namespace repository::schedule_repository {

// create_schedule under the shared connection's lock with minute 0, time zone
// "Local", no persistent run and no continuation prompt; the new schedule's id.
core::Result<std::int64_t> create_bot_schedule(const configuration::state::ServiceAccess& app,
                                               std::int64_t automation_id, const std::string& recurrence_type,
                                               const std::optional<std::vector<std::int32_t>>& recurrence_days,
                                               std::int32_t execution_hour);

}  // namespace repository::schedule_repository
