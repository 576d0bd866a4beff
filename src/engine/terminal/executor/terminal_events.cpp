/*
 * Builds the payloads of the three terminal events (process started, output line, process
 * completed) and sends them through emit_event. Each payload is stamped with milliseconds since
 * the epoch from core::clock().
 */
#include "engine/terminal/executor/terminal_events.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "engine/terminal/executor/shared_state.hpp"

namespace engine::terminal::executor {

std::string_view stream_name(Stream stream) { return stream == Stream::Stdout ? "stdout" : "stderr"; }

// Reads core::clock() rather than the system clock directly, so the timestamps follow whatever
// that clock returns.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(core::clock().now().time_since_epoch())
        .count();
}

void emit_process_started(const std::string& process_id, const std::string& command) {
    emit_event("terminal-process-started",
               {{"command", command}, {"process_id", process_id}, {"timestamp", now_ms()}});
}

// The stream is sent by name, "stdout" or "stderr".
void emit_terminal_output(const std::string& process_id, const std::string& line, Stream stream) {
    emit_event("terminal-output", {{"line", line},
                                   {"process_id", process_id},
                                   {"stream", stream_name(stream)},
                                   {"timestamp", now_ms()}});
}

void emit_process_completed(const std::string& process_id, std::optional<int> exit_code, bool success) {
    emit_event("terminal-process-completed",
               {{"exit_code", exit_code ? nlohmann::json(*exit_code) : nlohmann::json(nullptr)},
                {"process_id", process_id},
                {"success", success},
                {"timestamp", now_ms()}});
}

}  // namespace engine::terminal::executor
