#pragma once
// The run log: besides the application log, every run writes a plain-text file
// of its own, "~/logs/{%Y-%m-%d_%H-%M-%S}_{task}_id{id}.log", so that one run can
// be read on its own afterwards. The run entry points open and close it; every
// part of the run writes through log_and_file.
//
//   TRY(init_automation_log_file(7, "Q3: Report"));
//   log_and_file("INFO", "Step 1 started");   // "[2026-05-06 14:03:07][INFO] Step 1 started"
//   close_automation_log_file();              // "=== Log ended: … ==="
//
// The folder is private (0700) and the file 0600. A file is always new: when a
// run of the same task started in the same second holds the name, a number goes
// before ".log" ("…_id7_2.log").

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/guarded.hpp"
#include "core/result.hpp"
#include "engine/types/llm_session.hpp"

namespace engine::automation_log {

// An open run log file; closed when destroyed.
class RunLogFile {
public:
    RunLogFile(int fd, std::filesystem::path path);
    RunLogFile(RunLogFile&& other) noexcept;
    RunLogFile& operator=(RunLogFile&&) = delete;
    ~RunLogFile();

    // A run's log file never grows past this: later lines are left out, with a note.
    static constexpr std::size_t kMaxBytes = std::size_t{32} << 20;

    const std::filesystem::path& path() const { return path_; }
    // Appends `text`; a failed write is passed over. Once the file holds
    // kMaxBytes, a note says the rest is left out and nothing more is written.
    void write(std::string_view text);

private:
    void write_all(std::string_view text);

    int fd_;
    std::filesystem::path path_;
    std::size_t written_ = 0;
    bool full_ = false;
};

// The log file of the run in progress; none between runs. Taken alone, for each
// write, for the replacement at open and for the whole close.
core::Guarded<std::optional<RunLogFile>>& AUTOMATION_LOG_FILE();

// Creates the file with its header and makes it the open run log; one that was
// open is closed without an end line. Errors: "Failed to create logs dir: {}",
// "Failed to create log file: {}" (the system's text).
core::Result<void> init_automation_log_file(std::int64_t automation_id, std::string_view task_name);
// The message to the application log (at the level "INFO", "WARN", "ERROR" or
// "DEBUG" names, any other at Info) and, while a run log is open, the line
// "[{local time}][{level}] {message}" to it, the message escaped as the
// application log escapes it (core/log_escape.hpp).
void log_and_file(std::string_view level, std::string_view message);
// "TOKENS - Step: {} | Input: {} | Output: {} | Total: {}" at level "TOKEN".
void log_token_usage(std::uint32_t input_tokens, std::uint32_t output_tokens, std::string_view step_label);
// The conversation's totals at level "TOKEN_SUMMARY"; a call is two messages.
void log_session_token_summary(const types::LLMSession& session, std::int64_t automation_id);
// Writes the end line and closes the open run log; nothing when none is open.
void close_automation_log_file();

}  // namespace engine::automation_log
