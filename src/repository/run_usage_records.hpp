#pragma once
// A run's usage session, working-memory notes and extracted data records, written
// and read under the shared connection's lock; store errors come back unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/state.hpp"
#include "core/result.hpp"
#include "entity/task_extracted_data.hpp"
#include "entity/token_usage.hpp"

namespace repository::run_usage_records {

using configuration::state::ServiceAccess;
using entity::token_usage::TokenUsage;

core::Result<std::int64_t> open_usage_session(const ServiceAccess& app, std::string_view user_id,
                                              std::int64_t automation_id);
// Only an active session is updated; returns the number of rows changed.
core::Result<int> update_usage_seconds(const ServiceAccess& app, std::int64_t session_id, std::int32_t seconds);
// The run's usage and the stored name of the service it used.
core::Result<int> store_usage_totals(const ServiceAccess& app, std::int64_t session_id, const TokenUsage& totals,
                                     std::string_view provider_name);
// Ends an active session as 'completed' or 'cancelled' with its billed minutes.
core::Result<void> close_usage_session(const ServiceAccess& app, std::int64_t session_id, bool completed);

core::Result<std::int64_t> log_run_memory_entry(const ServiceAccess& app, std::int64_t run_id, std::string_view entry);
core::Result<std::vector<std::int64_t>> store_extracted_records(
    const ServiceAccess& app, std::int64_t run_id, std::int64_t automation_id,
    const std::vector<entity::task_extracted_data::ExtractedDataRecord>& records);
core::Result<std::vector<entity::task_extracted_data::TaskExtractedData>> planner_records_by_type(
    const ServiceAccess& app, std::string_view record_type, std::int64_t limit);

}  // namespace repository::run_usage_records
