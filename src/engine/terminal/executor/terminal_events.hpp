#pragma once
// The three terminal events, sent through the stored application handle (dropped
// while none is stored). Keys are in alphabetical order; "timestamp" is
// milliseconds since the Unix epoch.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::terminal::executor {

enum class Stream { Stdout, Stderr };

std::string_view stream_name(Stream stream);  // "stdout", "stderr"

// Milliseconds since the Unix epoch on the process-wide clock.
std::int64_t now_ms();

// "terminal-process-started" {command, process_id, timestamp}
void emit_process_started(const std::string& process_id, const std::string& command);
// "terminal-output" {line, process_id, stream, timestamp}
void emit_terminal_output(const std::string& process_id, const std::string& line, Stream stream);
// "terminal-process-completed" {exit_code (or null), process_id, success, timestamp}
void emit_process_completed(const std::string& process_id, std::optional<int> exit_code, bool success);

}  // namespace engine::terminal::executor
