#pragma once
// Records the engine keeps behind its own locks while a run is in progress.

#include <cstdint>
#include <string>
#include <vector>

namespace engine::types {

// State of the run in progress, as the run entry points build it.
struct ExecutionState {
    std::string automation_name;
    std::string objective;
    std::string status;      // "In progress" at run start
    std::string started_at;  // UTC, RFC 3339
    std::vector<std::string> steps;
    std::int64_t automation_id = 0;
};

// Counters of the observation stage's element refreshes.
struct RefreshMetrics {
    std::uint32_t event_driven_refreshes = 0;
    std::uint32_t low_count_refreshes = 0;
    std::uint32_t successful_refreshes = 0;
    std::uint32_t failed_refreshes = 0;
};

}  // namespace engine::types
