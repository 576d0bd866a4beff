#pragma once
// The coding agent's stream on the standard output of one foreground run. Each
// stream line goes through the parser: the first one announces the agent
// ("claude-cli-detected"), the first session id named is kept, and every output
// item reaches the page ("claude-stream", with "claude-tool" after a tool's start
// and end). At the end it yields the clean answer for the model. A line nested
// too deep to read is refused: the page hears of it and the run counts as
// failed, since the answer may lack what that line held. Safe to read from the
// runner while the reader still writes.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/terminal/claude_cli_parser/stream_state.hpp"

namespace engine::terminal::executor {

class ClaudeCliOutput {
public:
    explicit ClaudeCliOutput(std::string process_id) : process_id_(std::move(process_id)) {}

    // Handles a stream line and returns true; other lines are left to the caller.
    bool take_line(std::string_view line);

    std::optional<std::string> session_id() const;
    // The answer and the tools used (see claude_cli_parser::clean_output).
    std::optional<std::string> clean_output() const;
    // Why the first refused stream line was refused; the run then failed.
    std::optional<std::string> refusal() const;

private:
    const std::string process_id_;
    mutable std::mutex mutex_;
    claude_cli_parser::ClaudeStreamState state_;
    bool detected_ = false;
    std::optional<std::string> session_id_;
    std::optional<std::string> refusal_;
};

}  // namespace engine::terminal::executor
