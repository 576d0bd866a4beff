#pragma once
// Logging: one spdlog set-up (threshold Info, standard output plus a 0600 file in
// the log folder, rotated at 10 MiB with three older files kept) and named
// loggers whose name is the emitting module path. Every record is one line: its
// message passes through escape_for_log (core/log_escape.hpp).
//
//   static auto log = core::logger_for("Vestrel::engine::discord_bot");
//   log->info("[DiscordBot] connected");

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace core {

// How large the log file grows before it is rotated, and how many older files stay.
struct LogRotation {
    std::size_t file_bytes = std::size_t{10} << 20;
    std::size_t older_files = 3;
};

// Sets up the shared sinks; before it is called, loggers write to standard output only.
// Idempotent: a second call replaces the file sink.
void init_logging(const std::filesystem::path& log_dir, const std::string& file_name = "vestrel.log",
                  LogRotation rotation = {});

// Moves console output from standard output to standard error, for programs whose
// standard output is their result.
void log_console_to_stderr();

std::shared_ptr<spdlog::logger> logger_for(const std::string& module_path);

// Adds a sink that every named logger writes into, or takes it out again.
void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_log_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

}  // namespace core
