#pragma once
// Every process the runner started, by its id, for the life of the application:
// its command, output so far and end. Records are only inserted and changed; the
// queries below serve the agent's terminal actions. The lock is held for one
// short step at a time, never across a wait. Of each stream only a bounded head
// and tail are kept (BoundedOutput), with a line saying what was dropped.

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/child_process.hpp"
#include "core/result.hpp"
#include "engine/terminal/executor/bounded_output.hpp"
#include "engine/terminal/executor/terminal_events.hpp"

namespace engine::terminal::executor {

struct ProcessState {
    std::string id;
    std::string command;
    std::optional<std::string> working_dir;  // the folder the caller asked for
    std::optional<std::uint32_t> pid;
    std::string stdout_text;  // the kept head and tail (see BoundedOutput)
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;  // -1 for an end by a signal or a time limit
    bool is_running = true;
    bool is_background = false;
    std::int64_t started_at = 0;  // milliseconds since the Unix epoch
    std::optional<std::int64_t> ended_at;
};

class ProcessRegistry {
public:
    // Registers a started process; its handle is kept until the end is recorded.
    void insert(ProcessState state, std::shared_ptr<core::process::Child> child);
    std::optional<ProcessState> get(std::string_view id) const;

    void append(std::string_view id, Stream stream, std::string_view text);
    void mark_background(std::string_view id);
    // The first end recorded wins; later ones change nothing.
    void record_end(std::string_view id, std::optional<std::int32_t> exit_code);

    // The handle while the process is running, for signals.
    std::shared_ptr<core::process::Child> child(std::string_view id) const;

private:
    struct Entry {
        ProcessState state;  // without its texts, which live in the two outputs
        BoundedOutput stdout_output;
        BoundedOutput stderr_output;
        std::shared_ptr<core::process::Child> child;
    };
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, Entry> processes_;
};

inline ProcessRegistry REGISTRY;

// SIGTERM to the process's group. Fails with "Process not found: {id}",
// "Process is not running", "Process has no PID" or "Failed to kill process:
// {ERRNO}: {description}". The end is recorded by whoever waits for the process.
core::Result<void> kill_process(std::string_view id);
// Copies of the output so far; none for an unknown id.
std::optional<std::pair<std::string, std::string>> get_process_output(std::string_view id);
// False for an unknown id.
bool is_process_running(std::string_view id);

}  // namespace engine::terminal::executor
