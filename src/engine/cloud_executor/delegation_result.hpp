#pragma once
// How a delegated cloud run ended, and the text the planner reads about it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::cloud_executor {

struct DelegationResult {
    // The service's final status, or "stopped" / "timeout" when the local side ended it.
    std::string status;
    std::string summary;
    std::string proxy_execution_run_id;
    std::optional<std::string> memory;  // only when it holds more than white space
    std::optional<nlohmann::json> extracted_data;
    std::uint64_t duration_seconds = 0;
    std::int64_t local_run_id = 0;
    std::uint32_t steps_taken = 0;

    // "Cloud delegation {status} in {n}s ({k} steps). {summary}", then a preview
    // of the saved memory and the extracted data, both shortened.
    std::string format_for_planner() const;
};

// The cloud automation's name: the first non-blank line of the brief without a
// "Goal:" label, at most 80 bytes and "…"; "Cloud delegation" for a blank brief.
std::string derive_automation_name(std::string_view brief);

}  // namespace engine::cloud_executor
