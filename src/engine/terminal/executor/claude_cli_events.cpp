/*
 * Turns the coding agent's parsed stream into the page's three events, each sent through
 * emit_event with the current time in milliseconds added as "timestamp".
 */
#include "engine/terminal/executor/claude_cli_events.hpp"

#include <nlohmann/json.hpp>

#include "engine/terminal/executor/shared_state.hpp"
#include "engine/terminal/executor/terminal_events.hpp"

namespace engine::terminal::executor {
namespace {

using nlohmann::json;

// An absent optional becomes JSON null, so every event carries all its keys whether or not the
// value is known.
template <class T>
json or_null(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

}  // namespace

void emit_claude_cli_detected(const std::string& process_id, const std::string& command) {
    emit_event("claude-cli-detected", {{"process_id", process_id}, {"command", command}, {"timestamp", now_ms()}});
}

void emit_claude_stream(const std::string& process_id, const claude_cli_parser::ClaudeStreamOutput& output) {
    // The output type goes out by its name, not its enum value, and the block index and tool
    // fields are null when the item has none.
    emit_event("claude-stream", {{"process_id", process_id},
                                 {"output_type", std::string(claude_cli_parser::output_type_name(output.output_type))},
                                 {"block_index", or_null(output.block_index)},
                                 {"content", output.content},
                                 {"tool_name", or_null(output.tool_name)},
                                 {"tool_id", or_null(output.tool_id)},
                                 {"tool_input", or_null(output.tool_input)},
                                 {"is_delta", output.is_delta},
                                 {"timestamp", now_ms()}});
}

void emit_claude_tool(const std::string& process_id, const std::string& tool_id, const std::string& tool_name,
                      const std::string& status, const std::optional<json>& input,
                      const std::optional<std::string>& result) {
    // The input stays a JSON value rather than text, and result is null when none is given.
    emit_event("claude-tool", {{"process_id", process_id},
                               {"tool_id", tool_id},
                               {"tool_name", tool_name},
                               {"status", status},
                               {"input", or_null(input)},
                               {"result", or_null(result)},
                               {"timestamp", now_ms()}});
}

}  // namespace engine::terminal::executor
