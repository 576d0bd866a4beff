#pragma once
// Keeping what a finished run collected: the model turns the run's memory into
// structured records (contacts, prices, findings), stored in
// task_extracted_data for later plans. Runs only when the user switched it on
// (setting `store_task_data` exactly "true"); its failures never fail the run.
//
//   auto ids = extract_and_store_task_data(run, {objective, memory, recent, access, run_id, automation_id});

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/run_context.hpp"
#include "entity/task_extracted_data.hpp"

namespace engine::automation_agent_engine {

// Memory shorter than this is not worth a model call.
inline constexpr std::size_t kShortestExtractedMemory = 20;

struct ExtractionInputs {
    std::string_view objective;
    std::string_view memory;          // the run's working memory
    std::string_view recent_actions;  // most recent first, one block
    llm_providers::provider_selection::ModelAccess access;
    std::int64_t execution_run_id = 0;
    std::int64_t automation_id = 0;
};

// The ids of the stored rows (none when there was nothing to keep), or "LLM
// error: {e}", "JSON parse error: {e}" or "Database error: {e}".
core::Result<std::vector<std::int64_t>> extract_and_store_task_data(const RunContext& run,
                                                                    const ExtractionInputs& inputs);

// The model's reply without a code fence around it, read as the extraction
// answer; "JSON parse error: {e}" when it is not one.
core::Result<entity::task_extracted_data::DataExtractionResponse> read_extraction_reply(std::string_view reply);

std::string extraction_prompt(std::string_view objective, std::string_view memory, std::string_view recent_actions);

}  // namespace engine::automation_agent_engine
