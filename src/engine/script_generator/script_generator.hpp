#pragma once
// The prompt planner: turns a task typed in plain language into a short name
// and numbered steps for a prompt-only automation, or answers it directly when
// no computer work is needed. Around it, the planning loop lets the planner
// fetch stored records from earlier runs (GET_RECORDS) before it plans.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/state.hpp"
#include "core/result.hpp"
#include "entity/task_extracted_data.hpp"
#include "repository/task_extracted_data_repository.hpp"

namespace engine::script_generator {

using entity::task_extracted_data::TaskExtractedData;
using repository::task_extracted_data_repository::RecordSummary;

// A planner reply that asks for stored records.
struct MemoryToolCall {
    std::string tool;  // "GET_RECORDS" for calls in the text form
    std::optional<std::string> record_type;
    std::optional<std::int32_t> limit;
    std::optional<std::vector<std::int64_t>> record_ids;
};

// "MemoryToolCall { tool: ..., record_type: ..., limit: ..., record_ids: ... }", for logs.
std::string debug_form(const MemoryToolCall& call);

// What one planner call gives: the steps ("DIRECT_RESPONSE:" and the answer for
// a direct answer) and the name.
struct PlannerReply {
    std::string steps;
    std::string name;
};

// What the planning loop gives: the script (always "{}"), the steps and the name.
struct GeneratedScript {
    std::string script;
    std::string steps;
    std::string name;
};

class ScriptGenerator {
public:
    // `api_key` is the credential already chosen for `api_choice` (never logged).
    ScriptGenerator(std::string api_key, std::string api_choice)
        : api_key_(std::move(api_key)), api_choice_(std::move(api_choice)) {}

    // One planner call, ended at once by a stop on `stop`. `name` has no effect;
    // the only error is a failed model call.
    core::Result<PlannerReply> generate_nl_description_and_name_from_prompt(
        std::string_view prompt, std::string_view name, const std::vector<std::string>& installed_apps,
        const std::optional<std::string>& memory_summary,
        const std::optional<std::string>& retrieved_records, std::stop_token stop = {}) const;

    static std::optional<MemoryToolCall> parse_tool_call(std::string_view reply);
    static core::Result<std::vector<TaskExtractedData>> execute_memory_tool_call(
        const configuration::state::ServiceAccess& app, const MemoryToolCall& call);
    static std::string format_memory_summary(const std::vector<RecordSummary>& recent,
                                             const std::vector<std::string>& record_types,
                                             std::int64_t total);
    static std::string format_retrieved_records(const std::vector<TaskExtractedData>& records);

    // The planner with at most two GET_RECORDS calls and, when it still asks
    // for records, one last call that must give a plan. A tool call never comes
    // back as the steps.
    static core::Result<GeneratedScript> generate_script_from_prompt_with_memory(
        const ScriptGenerator& generator, const configuration::state::ServiceAccess& app,
        std::string_view prompt, std::string_view name, const std::vector<std::string>& installed_apps);

private:
    std::string api_key_;
    std::string api_choice_;
};

}  // namespace engine::script_generator
