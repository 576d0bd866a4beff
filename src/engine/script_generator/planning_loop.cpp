// The planning job: the planner, the GET_RECORDS calls it makes, and the last
// call that must give a plan.

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "core/text_cut.hpp"
#include "engine/script_generator/module_log.hpp"
#include "engine/script_generator/script_generator.hpp"

namespace engine::script_generator {
namespace {

// Bounds the GET_RECORDS retrievals in the loop; a reply still asking after that gets at most one
// forced call.
constexpr int kMaxToolCalls = 2;
constexpr std::size_t kLoggedReplyChars = 300;

// Records held for one job, each id once, in the order received.
class HeldRecords {
public:
    // Records whose id is already held are dropped, keeping the first copy and the arrival order.
    void add(std::vector<TaskExtractedData> found) {
        for (auto& record : found)
            if (ids_.insert(record.id).second) records_.push_back(std::move(record));
    }
    const std::vector<TaskExtractedData>& all() const { return records_; }

private:
    std::set<std::int64_t> ids_;
    std::vector<TaskExtractedData> records_;
};

// With calls_made 1 this offers one more call; at two or above it asks for the plan.
std::string remaining_calls_line(int calls_made) {
    if (calls_made >= kMaxToolCalls)
        return "(No more GET_RECORDS calls available - please provide your plan now)";
    return fmt::format("(You can make {} more GET_RECORDS call(s) if needed, or provide your plan now)",
                       kMaxToolCalls - calls_made);
}

}  // namespace

core::Result<GeneratedScript> ScriptGenerator::generate_script_from_prompt_with_memory(
    const ScriptGenerator& generator, const configuration::state::ServiceAccess& app, std::string_view prompt,
    std::string_view name, const std::vector<std::string>& installed_apps) {
    namespace records = repository::task_extracted_data_repository;
    logger()->info("Generating NL description with memory access from prompt: {}",
                   core::text_cut::echo(prompt));

    // The summary is required: a failed read ends the job before any model call.
    auto memory = app.db([](SQLite::Database& db) { return records::get_memory_summary_for_planner(db); });
    if (!memory) return core::fail(fmt::format("Failed to get memory summary: {}", memory.error()));
    std::optional<std::string> summary;
    // With no recent records the planner gets no summary at all.
    if (!memory->recent.empty()) {
        summary = format_memory_summary(memory->recent, memory->record_types, memory->total_records);
        logger()->info("Memory summary being sent to planner:\n{}", *summary);
    }
    logger()->info("Memory: {} records, {} types: {}", memory->total_records, memory->record_types.size(),
                   fmt::join(memory->record_types, ", "));

    // Every planner call resends the prompt, apps and summary; only the retrieved text changes.
    const auto plan = [&](const std::optional<std::string>& retrieved) {
        return generator.generate_nl_description_and_name_from_prompt(prompt, name, installed_apps, summary,
                                                                      retrieved);
    };
    PlannerReply current = TRY(plan(std::nullopt));
    logger()->info("Planner initial response (first 300 chars): {}",
                   core::text_cut::head_chars(current.steps, kLoggedReplyChars));

    HeldRecords held;
    int calls = 0;
    // An empty retrieval below the limit still re-plans with the held records. At the limit it
    // breaks without re-planning, so `current` still holds the tool call and the forced call below
    // handles it.
    while (calls < kMaxToolCalls) {
        const auto call = parse_tool_call(current.steps);
        if (!call) break;
        ++calls;
        logger()->info("Planner requested memory retrieval #{}: {}", calls, debug_form(*call));
        auto found = TRY(execute_memory_tool_call(app, *call));
        if (found.empty()) {
            logger()->info("No records found for tool call, proceeding with plan generation");
            if (calls == kMaxToolCalls) break;
        } else {
            // The total adds the new records before duplicates are dropped, so it can exceed what
            // is held.
            logger()->info("Retrieved {} records (total now: {})", found.size(),
                           found.size() + held.all().size());
            held.add(std::move(found));
        }
        // Each re-plan sends every record held so far, not only the latest batch.
        current = TRY(
            plan(fmt::format("{}\n\n{}", format_retrieved_records(held.all()), remaining_calls_line(calls))));
    }

    // A tool call left after the loop gets one forced call; a second one fails the job, so the
    // steps never hold a tool call.
    if (parse_tool_call(current.steps)) {
        logger()->warn("Max tool calls ({}) reached, forcing plan generation with accumulated data",
                       kMaxToolCalls);
        current = TRY(plan(fmt::format(
            "{}\n\n⚠️ MAX TOOL CALLS REACHED - You MUST provide your plan now using the data above.",
            format_retrieved_records(held.all()))));
        if (parse_tool_call(current.steps))
            return core::fail(
                fmt::format("Planner asked for stored records again after {} tool calls instead of planning",
                            kMaxToolCalls));
    }
    return GeneratedScript{
        .script = "{}", .steps = std::move(current.steps), .name = std::move(current.name)};
}

}  // namespace engine::script_generator
