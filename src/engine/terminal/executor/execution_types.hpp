#pragma once
// What a terminal command is given and what it yields, across the step's
// terminal actions, the command gate and the process runner.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace engine::terminal::executor {

// How long a foreground command is waited for; tests shorten them.
struct ForegroundTimings {
    // A command still running after this goes on in the background.
    std::chrono::milliseconds auto_background_after{30'000};
    // After the exit, how long the readers are waited for once they stop
    // handing out output; readers kept open longer (a descendant holding the
    // pipe) go on detached.
    std::chrono::milliseconds output_grace{500};
    // Readers still handing out output are waited for up to this long.
    std::chrono::milliseconds output_wait_cap{10'000};
};

struct ExecutionOptions {
    // Hard limit of a foreground run; limit of a background process.
    std::optional<std::uint64_t> timeout_secs;
    std::optional<std::string> working_dir;
    // The model's explanation, shown with an approval request.
    std::optional<std::string> reason;
    // Set over the fixed variables of the child's environment.
    std::optional<std::map<std::string, std::string>> env;
    ForegroundTimings timings = {};
};

struct ExecutionResult {
    std::string process_id;
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::string> error;
    // The clean answer of a coding-agent run; preferred to the raw output.
    std::optional<std::string> claude_output;
    std::optional<std::int32_t> exit_code;
    bool success = false;
    // The process runs on after the call returned.
    bool backgrounded = false;
    // The policy or the user refused the command.
    bool denied = false;

    static ExecutionResult refusal(std::string reason) {
        ExecutionResult result;
        result.error = std::move(reason);
        result.denied = true;
        return result;
    }
};

}  // namespace engine::terminal::executor

namespace engine::terminal::permissions {

// The command as the gate resolved it, handed to the runner.
struct ResolvedCommand {
    std::string executable;  // the first simple command
    std::optional<std::string> resolved_path;
    std::string command;                      // the text that runs, as judged (a coding-agent command rewritten)
    std::string given_command;                // the text exactly as received
    std::optional<std::string> working_dir;   // the folder the caller asked for
    std::optional<std::string> start_folder;  // the folder the command starts in, as the gate judged it
    // It runs without a question on the policy's rules: the kernel holds it to the workspace.
    bool confined = false;
    // The user approved this text: git runs with the user's configuration as it is.
    bool approved_by_user = false;
    // It runs without a question where nothing confines it: it finds no
    // program inside the workspace on its search path, and what it started
    // ends with it.
    bool unconfined_on_rules = false;
};

}  // namespace engine::terminal::permissions
