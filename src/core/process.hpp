#pragma once
// Runs a child process from an argument vector (never through a shell unless the
// caller itself names a shell program), with captured output and a time limit.
// The child is a started process of core/child_process.hpp: a session and
// process group of its own, its output on pipes.

#include <chrono>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace core::process {

struct Options {
    std::optional<std::string> working_dir;
    // Added to (or replacing in) the inherited environment.
    std::map<std::string, std::string> extra_env;
    // Whole-run limit; on expiry the child's process group is killed.
    std::optional<std::chrono::milliseconds> timeout;
    // Text written to the child's standard input; without it, stdin is /dev/null.
    // A child that ends without reading all of it ends only itself.
    std::optional<std::string> stdin_text;
    // An open file to execute instead of looking argv[0] up (core/child_process.hpp).
    std::optional<int> executable_fd;
};

struct Output {
    // Exit status when the child exited normally.
    std::optional<int> exit_code;
    // Signal number when the child was killed by a signal.
    std::optional<int> signal;
    bool timed_out = false;
    std::string stdout_text;
    std::string stderr_text;

    bool success() const { return exit_code && *exit_code == 0 && !timed_out; }
};

// Fails when the child could not be started (the text is the system error, for
// instance "No such file or directory") and when `stop` ends the run: the child's
// process group gets SIGTERM, then SIGKILL once the child is gone or a short grace
// has passed, and the text is core::kStoppedText.
Result<Output> run(const std::vector<std::string>& argv, const Options& options = {},
                   std::stop_token stop = {});

// Looks `program` up in PATH as execvp would; a name with a slash is returned as
// given when it is executable.
std::optional<std::string> find_in_path(const std::string& program);

}  // namespace core::process
