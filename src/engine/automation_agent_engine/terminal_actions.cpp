/*
 * Carries out the terminal actions of a step: running a command, starting one in the background,
 * and checking, reading or killing a process by id. Each handler first takes its required
 * parameter through required, logs the request and then calls the executor. Run and background
 * commands go through execute_watched, which keeps an ApprovalWatcher alive for the gated call.
 * terminal_run_outcome turns a run's result into text for the model or a failure, and writes
 * working-memory or run-memory notes along the way.
 */
#include "engine/automation_agent_engine/terminal_actions.hpp"

#include <fmt/format.h>

#include "core/text_cut.hpp"
#include "engine/automation_agent_engine/action_log.hpp"
#include "engine/automation_agent_engine/approval_watcher.hpp"
#include "engine/automation_agent_engine/terminal_output.hpp"
#include "engine/terminal/executor/gate.hpp"
#include "engine/terminal/executor/process_registry.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace executor = terminal::executor;

// Timeout for a foreground run; background starts pass no timeout at all.
constexpr std::uint64_t kRunTimeoutSecs = 900;
// Byte limits applied with head_bytes or tail_bytes: full run output, output returned when a run
// is auto-backgrounded, the coding-agent note in run memory, and the recent output shown by a
// status check.
constexpr std::size_t kOutputBudget = 30'000;
constexpr std::size_t kBackgroundedOutputBudget = 5'000;
constexpr std::size_t kCodingAgentNoteBudget = 3'000;
constexpr std::size_t kRecentOutputBudget = 500;
// TERMINAL_READ polls at most 10 times. Because the last poll breaks before sleeping, it makes at
// most 9 pauses of 500 ms, about 4.5 s of waiting for a silent running process.
constexpr int kReadPolls = 10;
constexpr std::chrono::milliseconds kReadPause{500};

// The action's parameter `key`, when the action has parameters and the value is not empty.
core::Result<std::string> required(const types::AgentAction& action, const char* key, std::string_view arm,
                                   std::string_view what) {
    // A missing parameter map and a missing or empty value give different failures, e.g. "Command
    // is required for TerminalRun action".
    if (!action.parameters) return core::fail(fmt::format("Parameters required for {} action", arm));
    auto it = action.parameters->find(key);
    if (it == action.parameters->end() || it->second.empty())
        return core::fail(fmt::format("{} is required for {} action", what, arm));
    return it->second;
}

// Reads the parameters without a check; each caller reaches it only after required has confirmed
// the map exists.
executor::ExecutionOptions options_for(const types::AgentAction& action,
                                       std::optional<std::uint64_t> timeout) {
    executor::ExecutionOptions options;
    options.timeout_secs = timeout;
    if (auto it = action.parameters->find("cwd"); it != action.parameters->end())
        options.working_dir = it->second;
    options.reason = action.reasoning;
    return options;
}

// Runs the command through the gate while its approval question, if any, is shown.
executor::ExecutionResult execute_watched(const RunContext& run, const std::string& command,
                                          const executor::ExecutionOptions& options, bool background) {
    // The watcher is built before and destroyed after execute, so it spans the whole gated call;
    // only its message differs for background starts.
    ApprovalWatcher watcher(run.events, background ? "Emitting terminal approval request to UI (background)"
                                                   : "Emitting terminal approval request to UI");
    return executor::execute(run, command, options, background);
}

// Returns a reference to b when a is empty; used to prefer stdout and fall back to stderr.
const std::string& first_non_empty(const std::string& a, const std::string& b) { return a.empty() ? b : a; }

}  // namespace

ActionOutcome terminal_run_outcome(const std::string& command, const executor::ExecutionResult& result,
                                   const ActionNotes& notes) {
    // Denial is checked before backgrounded and success, so a denied command is a failure whatever
    // its other fields hold.
    if (result.denied) {
        action_logger()->warn("Terminal command denied: {}", result.error.value_or("Unknown"));
        return core::fail(fmt::format("Command denied: {}", result.error.value_or("Permission denied")));
    }
    // A foreground run that the executor moved to the background. Its id is noted in working
    // memory so later steps can read or kill it, and only the first 5,000 bytes of output are
    // returned.
    if (result.backgrounded) {
        const std::string cleaned =
            clean_terminal_output_for_memory(first_non_empty(result.stdout_text, result.stderr_text));
        notes.working_memory(
            fmt::format("Background process (auto): {} (ID: {})", command, result.process_id));
        action_logger()->info("Terminal command auto-backgrounded: {} (ID: {})", command, result.process_id);
        return fmt::format(
            "Command still running after 30s — auto-backgrounded (ID: {0}). Use TERMINAL_READ:{0} to check "
            "output, or "
            "TERMINAL_KILL:{0} to stop. Output so far:\n{1}",
            result.process_id, core::text_cut::head_bytes(cleaned, kBackgroundedOutputBudget));
    }
    if (result.success) {
        std::string text;
        // Coding-agent output is used as it is and its first 3,000 bytes go to run memory.
        // Otherwise stdout, else stderr, else a fixed text is cleaned for memory.
        if (result.claude_output) {
            text = *result.claude_output;
            notes.run_memory(
                fmt::format("[CLAUDE CLI] {}: {}", command,
                            core::text_cut::head_bytes(*result.claude_output, kCodingAgentNoteBudget)));
        } else {
            const std::string& raw = first_non_empty(result.stdout_text, result.stderr_text);
            text = clean_terminal_output_for_memory(raw.empty() ? "Command completed with no output" : raw);
        }
        // Example: 45,000 bytes become the first 30,000 followed by a note giving 45000 as the
        // total.
        if (text.size() > kOutputBudget)
            text = fmt::format("{}...\n[Output truncated, {} total chars]",
                               core::text_cut::head_bytes(text, kOutputBudget), text.size());
        action_logger()->info("Terminal command completed: exit_code={}",
                              result.exit_code ? std::to_string(*result.exit_code) : "none");
        // A missing exit code shows as 0 in the outcome but as "none" in the log line above.
        return fmt::format("Command completed (exit {}): {}", result.exit_code.value_or(0), text);
    }
    const std::string error = result.error.value_or("Unknown error");
    action_logger()->warn("Terminal command failed: {}", error);
    // Cleaned stderr is appended to the failure only when there is any; a missing exit code shows
    // as -1.
    const std::string tail = result.stderr_text.empty()
                                 ? ""
                                 : "\nStderr:\n" + clean_terminal_output_for_memory(result.stderr_text);
    return core::fail(
        fmt::format("Command failed (exit {}): {}{}", result.exit_code.value_or(-1), error, tail));
}

ActionOutcome terminal_run(const RunContext& run, const types::AgentAction& action,
                           const ActionNotes& notes) {
    // TRY returns the parameter failure as this action's outcome before anything is logged or run.
    const std::string command = TRY(required(action, "command", "TerminalRun", "Command"));
    action_logger()->info("Executing terminal command: {}", command);
    notes.run_log("Terminal command: " + command);
    // Foreground run with the 900 s timeout; if the executor backgrounds it instead,
    // terminal_run_outcome reports that case.
    const auto result = execute_watched(run, command, options_for(action, kRunTimeoutSecs), false);
    return terminal_run_outcome(command, result, notes);
}

ActionOutcome terminal_background(const RunContext& run, const types::AgentAction& action,
                                  const ActionNotes& notes) {
    const std::string command = TRY(required(action, "command", "TerminalBackground", "Command"));
    action_logger()->info("Starting background process: {}", command);
    notes.run_log("Background process: " + command);
    const auto result = execute_watched(run, command, options_for(action, std::nullopt), true);
    // The start counts only when the executor reports backgrounded; a result that is neither
    // denied nor backgrounded is a failure.
    if (result.denied)
        return core::fail(fmt::format("Command denied: {}", result.error.value_or("Permission denied")));
    if (!result.backgrounded)
        return core::fail(
            fmt::format("Failed to start background process: {}", result.error.value_or("Unknown error")));
    notes.working_memory(fmt::format("Background process started: {} (ID: {})", command, result.process_id));
    action_logger()->info("Background process started: {}", result.process_id);
    return "Background process started with ID: " + result.process_id;
}

// Writes no memory notes. A running process's output is cut to its last 500 bytes, while a
// completed process's output is returned whole.
ActionOutcome terminal_check(const types::AgentAction& action) {
    const std::string id = TRY(required(action, "process_id", "TerminalCheck", "Process ID"));
    action_logger()->info("Checking process status: {}", id);
    const bool running = executor::is_process_running(id);
    const auto output = executor::get_process_output(id);
    if (running) {
        if (!output) return fmt::format("Process {} is running", id);
        std::string recent = first_non_empty(output->first, output->second);
        // The tail kept, then "..."; the cut masks any piece of a secret it
        // leaves at its own edge, since no marker stands there.
        if (recent.size() > kRecentOutputBudget)
            recent = core::text_cut::tail_bytes(recent, kRecentOutputBudget) + "...";
        return fmt::format("Process {} is running. Recent output: {}", id, recent);
    }
    if (!output) return fmt::format("Process {} has completed", id);
    return fmt::format("Process {} completed. Output: {}", id,
                       first_non_empty(output->first, output->second));
}

ActionOutcome terminal_kill(const types::AgentAction& action, const ActionNotes& notes) {
    const std::string id = TRY(required(action, "process_id", "TerminalKill", "Process ID"));
    action_logger()->info("Killing process: {}", id);
    notes.run_log("Killing process: " + id);
    // The executor's kill error is passed on in the failure text.
    if (auto killed = executor::kill_process(id); !killed) {
        action_logger()->warn("Failed to kill process {}: {}", id, killed.error());
        return core::fail("Failed to kill process: " + killed.error());
    }
    action_logger()->info("Process {} killed successfully", id);
    return fmt::format("Process {} killed", id);
}

ActionOutcome terminal_read(const RunContext& run, const types::AgentAction& action,
                            const ActionNotes& notes) {
    const std::string id = TRY(required(action, "process_id", "TerminalRead", "Process ID"));
    action_logger()->info("Reading output from process: {}", id);
    std::optional<std::pair<std::string, std::string>> output;
    // Polling stops as soon as the process is unknown, has output on either stream, has ended,
    // reaches the last poll, or sleep_for returns false.
    for (int poll = 1; poll <= kReadPolls; ++poll) {
        output = executor::get_process_output(id);
        if (!output || !output->first.empty() || !output->second.empty()) break;
        if (!executor::is_process_running(id) || poll == kReadPolls) break;
        action_logger()->info("Process {} running but no output yet, polling ({}/{})", id, poll, kReadPolls);
        if (!run.clock.sleep_for(kReadPause, run.stop)) break;
    }
    // An id that is unknown after polling is the only failure of this action.
    if (!output) return core::fail(fmt::format("Process {} not found", id));
    std::string text;
    // stdout wins over stderr, and stderr is marked as such. The text goes to working memory, so
    // the next decision sees it.
    if (!output->first.empty())
        text = output->first;
    else if (!output->second.empty())
        text = "(stderr) " + output->second;
    else
        text = executor::is_process_running(id) ? "Process is running but has not produced output yet"
                                                : "Process completed with no output";
    notes.working_memory(fmt::format("Process {} output: {}", id, text));
    return "Process output: " + text;
}

}  // namespace engine::automation_agent_engine
