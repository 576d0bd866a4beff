// The GET_RECORDS tool: reading a call from a planner reply, fetching the
// records it asks for, and the texts that show stored data to the planner.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "core/utf8.hpp"
#include "engine/script_generator/script_generator.hpp"

namespace engine::script_generator {
namespace {

namespace records = repository::task_extracted_data_repository;
using nlohmann::json;

// Prefix of the text call form; a JSON reply must also contain it before it is parsed as JSON.
constexpr std::string_view kToolName = "GET_RECORDS";
constexpr std::size_t kMaxIds = 50;
constexpr std::int32_t kMaxLimit = 50;
constexpr std::int32_t kDefaultLimit = 20;
// Above this many stored records, the summary adds a note that only recent ones are listed; the
// note's text repeats the 100.
constexpr std::int64_t kSummaryLines = 100;

// Whole-text integer parse with one optional leading '+': "+12" gives 12, while "12a", "+", "" and
// out-of-range values give nullopt.
template <class T>
std::optional<T> integer_of(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    if (text.starts_with('+')) text.remove_prefix(1);
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// Reads an object with "tool" and optional "record_type", "limit" and "record_ids". A missing or
// null field stays unset, but a field of the wrong type rejects the whole call. A non-string
// record_type throws inside the try and becomes nullopt.
std::optional<MemoryToolCall> call_from_json(std::string_view text) {
    const json value = core::json_parse::parse_or_discarded(text);
    if (!value.is_object()) return std::nullopt;
    const auto tool = value.find("tool");
    if (tool == value.end() || !tool->is_string()) return std::nullopt;
    MemoryToolCall call{.tool = tool->get<std::string>()};
    try {
        if (auto type = value.find("record_type"); type != value.end() && !type->is_null())
            call.record_type = type->get<std::string>();
        if (auto limit = value.find("limit"); limit != value.end() && !limit->is_null()) {
            if (!limit->is_number_integer()) return std::nullopt;
            // Read as 64-bit first so values outside int32 are rejected rather than truncated. An
            // unsigned value too large for int64 reads back negative, and the unsigned check
            // rejects it.
            const auto wide = limit->get<std::int64_t>();
            if (wide < INT32_MIN || wide > INT32_MAX || (limit->is_number_unsigned() && wide < 0))
                return std::nullopt;
            call.limit = static_cast<std::int32_t>(wide);
        }
        if (auto ids = value.find("record_ids"); ids != value.end() && !ids->is_null()) {
            if (!ids->is_array()) return std::nullopt;
            std::vector<std::int64_t> list;
            for (const auto& id : *ids) {
                // Ids above INT64_MAX are rejected rather than wrapped to negative numbers.
                if (!id.is_number_integer() ||
                    (id.is_number_unsigned() && id.get<std::uint64_t>() > INT64_MAX))
                    return std::nullopt;
                list.push_back(id.get<std::int64_t>());
            }
            call.record_ids = std::move(list);
        }
    } catch (const json::exception&) {
        return std::nullopt;
    }
    return call;
}

std::string_view unquoted(std::string_view value) {
    value = core::utf8::trim(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// "GET_RECORDS:type=x,limit=5" or "GET_RECORDS:ids=[5, 12]". The ids list runs
// until the next item that holds "=".
std::optional<MemoryToolCall> call_from_text(std::string_view text) {
    // The colon may sit anywhere after the prefix, and the text between them is ignored.
    if (!text.starts_with(kToolName)) return std::nullopt;
    const auto colon = text.find(':');
    if (colon == text.npos) return std::nullopt;
    MemoryToolCall call{.tool = std::string(kToolName)};
    bool in_ids = false;
    std::vector<std::int64_t> ids;
    std::string_view rest = text.substr(colon + 1);
    // Trace of "ids=[5, 12],type=contact": "ids=[5" gives id 5, "12]" has no '=' so it stays in
    // the list and gives 12, and "type=contact" ends the list. A bad limit or id is skipped
    // without failing the call.
    while (true) {
        const auto comma = rest.find(',');
        std::string_view item = core::utf8::trim(rest.substr(0, comma));
        if (item.starts_with("type=")) {
            call.record_type = std::string(unquoted(item.substr(5)));
            in_ids = false;
        } else if (item.starts_with("limit=")) {
            if (auto limit = integer_of<std::int32_t>(core::utf8::trim(item.substr(6)))) call.limit = *limit;
            in_ids = false;
        } else if (item.starts_with("ids=") || (in_ids && item.find('=') == item.npos)) {
            if (item.starts_with("ids=")) item.remove_prefix(4);
            in_ids = true;
            std::string entry(item);
            std::erase_if(entry, [](char c) { return c == '[' || c == ']'; });
            if (auto id = integer_of<std::int64_t>(core::utf8::trim(entry))) ids.push_back(*id);
        } else {
            in_ids = false;
        }
        if (comma == rest.npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (!ids.empty()) call.record_ids = std::move(ids);
    // A limit alone is not a call; a type or at least one id is required.
    if (!call.record_type && !call.record_ids) return std::nullopt;
    return call;
}

// Gives "None", or the value as JSON inside "Some(…)", for example Some([5,12]).
std::string optional_text(const auto& value) {
    if (!value) return "None";
    return fmt::format("Some({})", json(*value).dump());
}

}  // namespace

std::string debug_form(const MemoryToolCall& call) {
    return fmt::format("MemoryToolCall {{ tool: {}, record_type: {}, limit: {}, record_ids: {} }}",
                       json(call.tool).dump(), optional_text(call.record_type), optional_text(call.limit),
                       optional_text(call.record_ids));
}

std::optional<MemoryToolCall> ScriptGenerator::parse_tool_call(std::string_view reply) {
    const std::string_view trimmed = core::utf8::trim(reply);
    if (trimmed.empty()) return std::nullopt;
    // A JSON-looking reply is tried whole, then cut at the last '}' to drop trailing prose. If
    // both attempts fail, it is not retried in the text form.
    if (trimmed.starts_with('{') && trimmed.find(kToolName) != trimmed.npos) {
        if (auto call = call_from_json(trimmed)) return call;
        const auto open = trimmed.find('{');
        const auto close = trimmed.rfind('}');
        if (close == trimmed.npos || close < open) return std::nullopt;
        return call_from_json(trimmed.substr(open, close - open + 1));
    }
    return call_from_text(trimmed);
}

core::Result<std::vector<TaskExtractedData>> ScriptGenerator::execute_memory_tool_call(
    const configuration::state::ServiceAccess& app, const MemoryToolCall& call) {
    // A negative limit would read as "no limit" in the store.
    const std::int32_t limit =
        call.limit && *call.limit >= 0 ? std::min(*call.limit, kMaxLimit) : kDefaultLimit;
    // Ids win over a type when both are given. Only the first 50 ids are looked up, and the limit
    // does not apply to them.
    if (call.record_ids && !call.record_ids->empty()) {
        std::vector<std::int64_t> ids(call.record_ids->begin(),
                                      call.record_ids->begin() + std::min(call.record_ids->size(), kMaxIds));
        auto found = app.db([&](SQLite::Database& db) { return records::get_records_by_ids(db, ids); });
        if (!found) return core::fail(fmt::format("Failed to get records by IDs: {}", found.error()));
        return found;
    }
    if (call.record_type) {
        auto found = app.db([&](SQLite::Database& db) {
            return records::get_records_by_type_for_planner(db, *call.record_type, limit);
        });
        if (!found) return core::fail(fmt::format("Failed to get records by type: {}", found.error()));
        return found;
    }
    // With neither ids nor a type, the result is an empty list, not an error.
    return std::vector<TaskExtractedData>{};
}

std::string ScriptGenerator::format_memory_summary(const std::vector<RecordSummary>& recent,
                                                   const std::vector<std::string>& record_types,
                                                   std::int64_t total) {
    // An empty recent list gives this sentence even when total is positive.
    if (recent.empty()) return "No stored data available.";
    std::string out = fmt::format("📦 STORED DATA MEMORY ({} total records)\nAvailable types: {}\n\n", total,
                                  fmt::join(record_types, ", "));
    if (total > kSummaryLines)
        out += "(Showing most recent 100 records - use GET_RECORDS tool to retrieve specific types)\n\n";
    out += "Recent records:\n";
    for (std::size_t i = 0; i < recent.size(); ++i) {
        const auto& record = recent[i];
        // Entries are numbered from 1, and a record without source context shows "no context".
        out += fmt::format("  {}. [ID:{}] {} ({}) - {}\n", i + 1, record.id, record.record_name,
                           record.record_type, record.source_context.value_or("no context"));
    }
    return out;
}

std::string ScriptGenerator::format_retrieved_records(const std::vector<TaskExtractedData>& found) {
    if (found.empty()) return "No records retrieved.";
    std::string out = "📋 RETRIEVED RECORDS:\n\n";
    for (const auto& record : found) {
        out += fmt::format("### {} ({})\n", record.record_name, record.record_type);
        if (record.source_context) out += fmt::format("Source: {}\n", *record.source_context);
        // Data that is not valid JSON is shown as {}. Valid data is indented by 2, and invalid
        // UTF-8 in its strings is replaced instead of throwing.
        const json data = core::json_parse::parse_or_discarded(record.data);
        std::string written = "{}";
        if (!data.is_discarded()) written = data.dump(2, ' ', false, json::error_handler_t::replace);
        out += fmt::format("Data: {}\n\n", written);
    }
    return out;
}

}  // namespace engine::script_generator
