#pragma once
// The coding agent's live output as events to the page, sent through the stored
// application handle (dropped while none is stored). "timestamp" is milliseconds
// since the Unix epoch.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "engine/terminal/claude_cli_parser/stream_state.hpp"

namespace engine::terminal::executor {

// "claude-cli-detected" {command, process_id, timestamp}: once, at the first stream line.
void emit_claude_cli_detected(const std::string& process_id, const std::string& command);
// "claude-stream" {block_index, content, is_delta, output_type, process_id, timestamp,
// tool_id, tool_input, tool_name}: every item of the stream.
void emit_claude_stream(const std::string& process_id, const claude_cli_parser::ClaudeStreamOutput& output);
// "claude-tool" {input, process_id, result, status, timestamp, tool_id, tool_name}:
// status "started" at a tool's start, "running" once its input is complete.
void emit_claude_tool(const std::string& process_id, const std::string& tool_id, const std::string& tool_name,
                      const std::string& status, const std::optional<nlohmann::json>& input,
                      const std::optional<std::string>& result);

}  // namespace engine::terminal::executor
