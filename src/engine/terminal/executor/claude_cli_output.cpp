/*
 * Takes each line of the coding agent's output, parses stream lines under a mutex into the shared
 * stream state, and tells the page after the lock is let go. The first stream line announces
 * detection, and the first session id and first refusal found are kept; the accessors read that
 * state under the same lock.
 */
#include "engine/terminal/executor/claude_cli_output.hpp"

#include <utility>

#include "engine/terminal/executor/claude_cli_events.hpp"

namespace engine::terminal::executor {

namespace parser = claude_cli_parser;

bool ClaudeCliOutput::take_line(std::string_view line) {
    // False tells the caller the line is not a stream line; every other path returns true, even
    // when the line yields no output.
    if (!parser::is_claude_jsonl(line)) return false;
    bool first = false;
    std::optional<parser::ClaudeStreamOutput> output;
    {
        std::lock_guard lock(mutex_);
        first = !std::exchange(detected_, true);
        if (!session_id_) session_id_ = parser::extract_session_id_from_jsonl(line);
        if (auto event = parser::parse_claude_jsonl_line(line)) {
            output = state_.process_event(*event);
            if (event->refused && !refusal_ && output) refusal_ = output->content;
        }
    }
    // The page hears of it outside the lock.
    if (first) emit_claude_cli_detected(process_id_, "claude");
    if (!output) return true;
    emit_claude_stream(process_id_, *output);
    // ToolStart maps to "started" and ToolEnd to "running"; other types send no tool event, nor
    // does an item without both id and name.
    const char* status = output->output_type == parser::ClaudeOutputType::ToolStart ? "started"
                         : output->output_type == parser::ClaudeOutputType::ToolEnd ? "running"
                                                                                     : nullptr;
    if (status && output->tool_id && output->tool_name)
        emit_claude_tool(process_id_, *output->tool_id, *output->tool_name, status, output->tool_input,
                         std::nullopt);
    return true;
}

std::optional<std::string> ClaudeCliOutput::session_id() const {
    std::lock_guard lock(mutex_);
    return session_id_;
}

std::optional<std::string> ClaudeCliOutput::refusal() const {
    std::lock_guard lock(mutex_);
    return refusal_;
}

std::optional<std::string> ClaudeCliOutput::clean_output() const {
    std::lock_guard lock(mutex_);
    return parser::clean_output(state_);
}

}  // namespace engine::terminal::executor
