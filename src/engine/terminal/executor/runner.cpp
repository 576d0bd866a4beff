/*
 * Starts one shell command, registers it and announces it, then either hands it to background
 * monitoring or blocks in ForegroundWait until it exits, the run is stopped, its hard limit passes
 * or it is left running in the background. A confined command is launched through a helper that
 * gets the argv, a private temp folder and a report pipe. The wait loop and the exit callback
 * share a ForegroundWatch. Its `detached` flag, set under the same lock, decides whether the wait
 * records the end or EndAfterOutput records it after the last output. The readers and the exit
 * waiter are started before the loop, so no exit or output is missed.
 */
#include "engine/terminal/executor/runner.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <boost/asio/steady_timer.hpp>
#include <mutex>

#include "core/boundary_report.hpp"
#include "core/child_process.hpp"
#include "core/runtime.hpp"
#include "core/stop.hpp"
#include "core/utf8.hpp"
#include "core/uuid.hpp"
#include "engine/terminal/claude_cli_parser/command_detection.hpp"
#include "engine/terminal/executor/boundary_note.hpp"
#include "engine/terminal/executor/child_environment.hpp"
#include "engine/terminal/executor/claude_cli_output.hpp"
#include "engine/terminal/executor/claude_cli_session.hpp"
#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/executor/output_reader.hpp"
#include "engine/terminal/executor/process_registry.hpp"
#include "engine/terminal/executor/working_folder.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace engine::terminal::executor {
namespace {

using core::process::Child;
using core::process::ExitStatus;
using Steady = std::chrono::steady_clock::time_point;

// How long a killed group may take to be reaped before the call goes on.
constexpr std::chrono::seconds kKillWait{5};

// Matched against the start of the text the caller gave, so the trailing space matters: "git clone
// x" matches, "gitk" and a bare "npm" do not.
constexpr std::array<std::string_view, 9> kTerminalPrefixes = {"npm ", "pip ",   "pip3 ",  "yarn ", "pnpm ",
                                                               "git ", "cargo ", "rustc ", "make "};

// A corner glyph followed by 61 box-drawing dashes, framing the log block.
std::string rule(std::string_view corner) {
    std::string line(corner);
    for (int i = 0; i < 61; ++i) line += "─";
    return line;
}

// How a command runs besides its text.
struct RunMode {
    // Set from the resolved command; run_command never sets `terminal` when this is set.
    bool coding_agent = false;
    bool terminal = false;
    bool confined = false;
};

// Logs one framed block per command, keyed by the first 8 characters of the id. Custom environment
// variables appear by name only, never by value. The last line is a cd-and-run line that uses "~"
// when no folder was given.
void log_command(const std::string& id, const permissions::ResolvedCommand& resolved, RunMode mode,
                 const std::optional<std::string>& folder, const ExecutionOptions& options) {
    const auto& l = logger();
    const std::string& command = resolved.command;
    l->info("{}", rule("┌"));
    l->info("│ TERMINAL COMMAND EXECUTION [{}]", id.substr(0, 8));
    l->info("{}", rule("├"));
    l->info("│ Original command: {}", resolved.given_command);
    // Shown only when resolution changed the text, so an unchanged command logs a single line.
    if (command != resolved.given_command) l->info("│ Transformed to:   {}", command);
    if (mode.coding_agent) l->info("│ Mode: Claude CLI (JSONL streaming enabled)");
    if (mode.terminal) l->info("│ Mode: PTY wrapper enabled (for unbuffered output)");
    if (mode.confined) l->info("│ Confined: writes only inside the workspace folder (Landlock)");
    l->info("│ Working directory: {}", folder.value_or("<none>"));
    l->info("│ Shell: {} --noprofile --norc -c \"...\"", kCommandShell);
    if (options.env && !options.env->empty()) {
        std::vector<std::string> names;
        for (const auto& [name, value] : *options.env) names.push_back(fmt::format("\"{}\"", name));
        l->info("│ Custom env vars: [{}]", fmt::join(names, ", "));
    }
    l->info("{}", rule("├"));
    l->info("│ COPY-PASTE TO REPRODUCE:");
    l->info("│ cd \"{}\" && {}", folder.value_or("~"), command);
    l->info("{}", rule("└"));
}

// -1 when a signal ended the process.
std::int32_t exit_code_of(const ExitStatus& status) { return status.exit_code.value_or(-1); }

// Records the end the exit waiter saw and tells the page.
void record_exit(const std::string& id, const core::Result<ExitStatus>& end) {
    // A failed wait records the end without a code and reports it as not successful.
    if (!end) {
        logger()->error("Failed to wait for process {}: {}", id, end.error());
        REGISTRY.record_end(id, std::nullopt);
        emit_process_completed(id, std::nullopt, false);
        return;
    }
    // The code is -1 for a signal end. Success also needs the raw status to be zero, so an exit
    // with code 3 reports code 3 and success false.
    REGISTRY.record_end(id, exit_code_of(*end));
    emit_process_completed(id, exit_code_of(*end), end->raw == 0);
}

// Records a process's end once both its streams have been read to their end,
// or once the grace after the exit has passed (a descendant may hold the pipes
// open), so the completion never comes before the last output line.
class EndAfterOutput : public std::enable_shared_from_this<EndAfterOutput> {
public:
    // The grace only bounds how long the completion waits for open streams after the exit; it does
    // not delay a completion whose streams have already ended.
    EndAfterOutput(std::string id, std::chrono::milliseconds grace) : id_(std::move(id)), grace_(grace) {}

    // Called once by each of the two readers when its stream ends. The second call trips
    // `streams_done_` and, if the exit is already known, records the end.
    void stream_ended() {
        std::unique_lock lock(mutex_);
        if (--streams_left_ == 0) streams_done_.request_stop();
        record_if_due(lock);
    }

    // Stops once both streams have been read to their end.
    std::stop_token streams_done() const { return streams_done_.get_token(); }

    // Keeps the end. While a stream is still open it arms a timer that records after the grace
    // whatever the streams do. The timer and this object are captured so both live until the
    // handler runs. The later of the two triggers (streams ending, timer firing) finds `recorded_`
    // set and does nothing.
    void exited(const core::Result<ExitStatus>& end) {
        std::unique_lock lock(mutex_);
        end_ = end;
        if (streams_left_ > 0) {
            auto timer = std::make_shared<boost::asio::steady_timer>(core::runtime().io(), grace_);
            timer->async_wait([timer, self = shared_from_this()](const boost::system::error_code&) {
                std::unique_lock lock(self->mutex_);
                self->record(lock);
            });
        }
        record_if_due(lock);
    }

private:
    // Counts of zero or below mean both readers have finished.
    void record_if_due(std::unique_lock<std::mutex>& lock) {
        if (streams_left_ <= 0) record(lock);
    }

    // Does nothing until the exit is known and records at most once. The lock is released before
    // record_exit, so the registry update and event emission never run under this object's mutex.
    void record(std::unique_lock<std::mutex>& lock) {
        if (!end_ || recorded_) return;
        recorded_ = true;
        const auto end = *end_;
        lock.unlock();
        record_exit(id_, end);
    }

    std::mutex mutex_;
    const std::string id_;
    const std::chrono::milliseconds grace_;
    // One per stream, stdout and stderr.
    int streams_left_ = 2;
    std::stop_source streams_done_;
    std::optional<core::Result<ExitStatus>> end_;
    bool recorded_ = false;
};

// What a confined command's run keeps: the helper's report pipe, what the
// command could change and what was hidden from it.
struct Boundary {
    // Taken from the child only on the foreground path; a background command never reads it.
    core::UniqueFd report;
    std::vector<std::string> writable;
    std::vector<std::string> hidden;
    // Kept whole for the boundary note, which reads the redirections in it.
    std::string command;  // its redirections say what a descriptor's path reached
};

// The helper's report, once it has exited (it is the only writer of the pipe).
core::BoundaryReport read_report(const core::UniqueFd& report) {
    // An absent pipe yields an empty text, which is still parsed.
    std::string text;
    if (report) {
        ::fcntl(report.get(), F_SETFL, O_NONBLOCK);
        char buffer[256];
        ssize_t got;
        while ((got = ::read(report.get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    }
    return core::parse_boundary_report(text);
}

// Ends a background command at its time limit: a confined one through its
// helper, which ends all the command started; its group when the helper has
// not ended in time, or for an unconfined one.
void end_background(const std::shared_ptr<Child>& child, bool confined) {
    // Sends SIGKILL to the whole group at once when the command is unconfined or SIGTERM to the
    // helper could not be sent. Otherwise the helper gets SIGTERM first.
    if (!confined || !child->signal(SIGTERM)) {
        (void)child->signal_group(SIGKILL);
        return;
    }
    // After kChildStopGrace the group gets SIGKILL anyway. The weak pointer keeps the timer from
    // holding the child alive, and a child already released is skipped.
    auto timer =
        std::make_shared<boost::asio::steady_timer>(core::runtime().io(), core::process::kChildStopGrace);
    timer->async_wait([timer, weak = std::weak_ptr<Child>(child)](const boost::system::error_code&) {
        if (auto child = weak.lock()) (void)child->signal_group(SIGKILL);  // fails once it was reaped
    });
}

// A background process: its readers, its end recorded after its output, and
// its time limit when it has one.
void monitor_process(const std::shared_ptr<Child>& child, const std::string& id,
                     std::optional<std::uint64_t> timeout_secs, bool confined) {
    // Uses the default output grace, because a background command has no ExecutionOptions timings
    // here. Each reader's end and the exit feed one EndAfterOutput, so the completion event
    // follows the last output line.
    auto ending = std::make_shared<EndAfterOutput>(id, ForegroundTimings{}.output_grace);
    start_reader(child->take_stdout(), {id, Stream::Stdout, kBackgroundRule, nullptr, false},
                 [ending] { ending->stream_ended(); });
    start_reader(child->take_stderr(), {id, Stream::Stderr, kBackgroundRule, nullptr, false},
                 [ending] { ending->stream_ended(); });
    child->on_exit([ending](core::Result<ExitStatus> end) { ending->exited(end); });
    // Without a time limit nothing else is armed; the exit waiter alone ends the record.
    if (!timeout_secs) return;
    auto timer = std::make_shared<boost::asio::steady_timer>(core::runtime().io(),
                                                             std::chrono::seconds(*timeout_secs));
    timer->async_wait(
        [timer, id, confined, weak = std::weak_ptr<Child>(child)](const boost::system::error_code& error) {
            auto child = weak.lock();
            // Skips a cancelled wait, a released child or a process the registry already shows as
            // ended. A limit that expires after a normal exit therefore sends no signal.
            if (error || !child || !is_process_running(id)) return;
            logger()->warn("Background process {} timed out", id);
            // The exit waiter records the end (-1, killed by a signal).
            end_background(child, confined);
        });
}

// No limit without a timeout; otherwise the seconds become milliseconds, e.g. 30 becomes 30000 ms.
std::optional<std::chrono::milliseconds> background_limit(const ExecutionOptions& options) {
    if (!options.timeout_secs) return std::nullopt;
    return std::chrono::seconds(*options.timeout_secs);
}

// What a foreground wait shares with the callbacks on the runtime.
struct ForegroundWatch {
    // Guards `end` and `detached` together, so the exit callback and the auto-background step see
    // one consistent order.
    std::mutex mutex;
    std::optional<core::Result<ExitStatus>> end;
    bool detached = false;  // auto-backgrounded: `ending` records the end
    std::shared_ptr<EndAfterOutput> ending;
    // Tripped by the exit callback to wake any sleep waiting on the exit.
    std::stop_source exited;
};

class ForegroundWait {
public:
    // `run` and `options` are held by reference. run_command builds this object and calls wait()
    // in one expression, which keeps them alive for the whole wait.
    ForegroundWait(const RunContext& run, std::shared_ptr<Child> child, std::string id,
                   const ExecutionOptions& options, RunMode mode, Boundary boundary, std::filesystem::path start_folder)
        : run_(run),
          child_(std::move(child)),
          id_(std::move(id)),
          options_(options),
          confined_(mode.confined),
          boundary_(std::move(boundary)),
          start_folder_(std::move(start_folder)),
          watch_(std::make_shared<ForegroundWatch>()),
          claude_cli_(mode.coding_agent ? std::make_shared<ClaudeCliOutput>(id_) : nullptr) {
        // Made up front because the readers' end callbacks need it before any exit is seen.
        watch_->ending = std::make_shared<EndAfterOutput>(id_, options_.timings.output_grace);
    }

    // Blocks until one of four outcomes and returns its result. Each round checks them in a fixed
    // order: exit, stop, hard limit, auto-background. An exit that races a stop or a limit is
    // therefore reported as a normal completion.
    ExecutionResult wait() {
        start_readers_and_waiter();
        const Steady start = run_.clock.steady_now();
        const Steady hard_limit =
            options_.timeout_secs ? start + std::chrono::seconds(*options_.timeout_secs) : Steady::max();
        // The coding agent works for minutes; only its time limit or a stop ends the wait.
        const Steady background_at =
            claude_cli_ ? Steady::max() : start + options_.timings.auto_background_after;
        // Either a run stop or the exit trips `wake`, so the sleep below ends early instead of
        // waiting out its full span.
        std::stop_source wake;
        std::stop_callback on_stop(run_.stop, [&] { wake.request_stop(); });
        std::stop_callback on_exit(watch_->exited.get_token(), [&] { wake.request_stop(); });
        while (true) {
            if (auto end = exit_seen()) return complete(*end);
            if (run_.stop.stop_requested()) return stopped();
            const Steady now = run_.clock.steady_now();
            if (now >= hard_limit) return hard_timeout();
            // Sets `detached` only while no end is stored, under the lock the exit callback uses.
            // Exactly one side then records the end. If the exit slipped in first, `continue` lets
            // the next round complete it.
            if (now >= background_at) {
                std::unique_lock lock(watch_->mutex);
                if (!watch_->end) {
                    watch_->detached = true;
                    lock.unlock();
                    return auto_background(now - start);
                }
                continue;
            }
            // The time to the nearer deadline, rounded up so the loop does not wake a fraction
            // early and spin. For example, 1.2 ms left becomes a 2 ms sleep.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(std::min(hard_limit, background_at) - now);
            run_.clock.sleep_for(left, wake.get_token());
        }
    }

private:
    // Starts both readers, then the exit waiter; wait() calls this before its loop.
    void start_readers_and_waiter() {
        auto reader_done = [ending = watch_->ending] { ending->stream_ended(); };
        // Only stdout gets the coding-agent parser, so the agent's events are read from standard
        // output alone.
        start_reader(child_->take_stdout(),
                     {id_, Stream::Stdout, kForegroundStdoutRule, stdout_, true, claude_cli_, activity_},
                     reader_done);
        start_reader(child_->take_stderr(),
                     {id_, Stream::Stderr, kForegroundStderrRule, stderr_, true, nullptr, activity_}, reader_done);
        // Stores the end and reads `detached` under one lock, then signals `exited` outside it.
        // Only a detached process hands the end to EndAfterOutput. Otherwise the wait loop records
        // it in complete().
        child_->on_exit([watch = watch_](core::Result<ExitStatus> end) {
            bool detached;
            {
                std::lock_guard lock(watch->mutex);
                watch->end = end;
                detached = watch->detached;
            }
            watch->exited.request_stop();
            if (detached) watch->ending->exited(end);
        });
    }

    std::optional<core::Result<ExitStatus>> exit_seen() {
        std::lock_guard lock(watch_->mutex);
        return watch_->end;
    }

    // Output still arriving after the end gets a grace that starts again while
    // the readers keep handing out output (up to the cap); then they go on
    // detached.
    void let_readers_finish() {
        // Each round sleeps up to the output grace, ending early once both streams close. The wait
        // stops when the streams close, the run is stopped, the cap passes, or a round brought no
        // newly handled output while no reader was busy. For example, with a 100 ms grace and a 1
        // s cap, output arriving every 100 ms keeps the wait going for about 1 s at most.
        const auto streams_done = watch_->ending->streams_done();
        const Steady cap = run_.clock.steady_now() + options_.timings.output_wait_cap;
        auto handled = activity_->handled();
        while (true) {
            run_.clock.sleep_for(options_.timings.output_grace, streams_done);
            if (streams_done.stop_requested() || run_.stop.stop_requested() || run_.clock.steady_now() >= cap)
                return;
            const auto now_handled = activity_->handled();
            if (now_handled == handled && !activity_->busy()) return;
            handled = now_handled;
        }
    }

    // Returns at the limit or as soon as the exit callback fires, whichever comes first.
    void wait_for_exit(std::chrono::milliseconds limit) {
        run_.clock.sleep_for(limit, watch_->exited.get_token());
    }

    // Copies of what the readers collected so far; the readers may keep appending afterwards.
    ExecutionResult with_output(ExecutionResult result) {
        result.process_id = id_;
        result.stdout_text = stdout_->copy();
        result.stderr_text = stderr_->copy();
        return result;
    }

    // Lets the readers finish first, so the result and the completion event carry the final
    // output. A failed wait gives an error and no exit code.
    ExecutionResult complete(const core::Result<ExitStatus>& end) {
        let_readers_finish();
        if (!end) {
            logger()->error("Failed to wait for process: {}", end.error());
            REGISTRY.record_end(id_, std::nullopt);
            emit_process_completed(id_, std::nullopt, false);
            ExecutionResult result;
            result.error = "Failed to wait for process: " + end.error();
            return result;
        }
        const std::int32_t code = exit_code_of(*end);
        // A coding-agent refusal makes even a zero exit a failure, and its text becomes the error
        // in place of the exit-code message.
        const auto refusal = claude_cli_ ? claude_cli_->refusal() : std::nullopt;
        const bool success = end->raw == 0 && !refusal;
        REGISTRY.record_end(id_, code);
        emit_process_completed(id_, code, success);
        ExecutionResult result;
        result.exit_code = code;
        result.success = success;
        if (refusal)
            result.error = *refusal;
        else if (!success)
            result.error = fmt::format("Process exited with code {}", code);
        // Whenever success is false, `error` has been set just above, so the note can append to
        // it.
        if (!success && confined_) add_boundary_note(result);
        if (claude_cli_) {
            result.claude_output = claude_cli_->clean_output();
            if (result.claude_output)
                logger()->info("Claude CLI clean content captured ({} chars)", result.claude_output->size());
            // The session is left for resumption only after a successful run.
            if (success) mark_claude_cli_session_active(claude_cli_->session_id());
        }
        return with_output(std::move(result));
    }

    // Says so when the boundary refused what made the command fail.
    void add_boundary_note(ExecutionResult& result) {
        // The helper has exited by the time complete() runs, so the report can be read to its end.
        const auto report = read_report(boundary_.report);
        const auto out = stdout_->copy();
        const auto err = stderr_->copy();
        if (auto note = boundary_note({.unix_sockets_refused = report.unix_sockets_refused,
                                       .lookup_probes_refused = report.lookup_probes_refused,
                                       .command_line = boundary_.command,
                                       .stdout_text = out,
                                       .stderr_text = err,
                                       .start_folder = start_folder_,
                                       .writable = boundary_.writable,
                                       .hidden = boundary_.hidden}))
            *result.error += "\n" + *note;
    }

    // A confined command's helper ends everything the command started; false
    // when it is not confined or the helper did not end in time.
    bool helper_ended_all() {
        // SIGTERM goes to the helper alone. Success counts only if the exit was seen within
        // kChildStopGrace.
        if (!confined_ || !child_->signal(SIGTERM)) return false;
        wait_for_exit(core::process::kChildStopGrace);
        return exit_seen().has_value();
    }

    ExecutionResult hard_timeout() {
        const auto secs = *options_.timeout_secs;
        logger()->warn("Process {} hard-timed out after {} seconds, killing", id_, secs);
        // The kill wait happens only if SIGKILL could be sent to the group. The end is recorded as
        // -1 whether or not the exit was then seen.
        if (!helper_ended_all() && child_->signal_group(SIGKILL)) wait_for_exit(kKillWait);
        let_readers_finish();
        REGISTRY.record_end(id_, -1);
        emit_process_completed(id_, -1, false);
        ExecutionResult result;
        result.exit_code = -1;
        result.error = fmt::format("Process timed out after {} seconds", secs);
        result = with_output(std::move(result));
        // The timeout line is added only to the returned stderr, after the copy.
        result.stderr_text += fmt::format("\n[Process timed out after {} seconds]", secs);
        return result;
    }

    ExecutionResult stopped() {
        logger()->info("Process {} ended: the run was stopped", id_);
        // Without the helper, the group gets SIGTERM then SIGKILL, and each wait happens only if
        // its signal was sent.
        if (!helper_ended_all()) {
            if (child_->signal_group(SIGTERM)) wait_for_exit(core::process::kGroupStopGrace);
            if (child_->signal_group(SIGKILL)) wait_for_exit(kKillWait);
        }
        let_readers_finish();
        auto end = exit_seen();
        // Uses the real code only when the exit was seen and the wait succeeded, and -1 otherwise.
        // A process that trapped SIGTERM and exited 0 therefore reports 0, still as a failure.
        const std::int32_t code = end && *end ? exit_code_of(**end) : -1;
        REGISTRY.record_end(id_, code);
        emit_process_completed(id_, code, false);
        ExecutionResult result;
        result.exit_code = code;
        result.error = std::string(core::kStoppedText);
        return with_output(std::move(result));
    }

    // Reports success with the output gathered so far. The end is recorded later by
    // EndAfterOutput, because `detached` was set before this call.
    ExecutionResult auto_background(std::chrono::steady_clock::duration elapsed) {
        logger()->info("Auto-backgrounding process {}: still running after {}s", id_,
                       std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
        // It runs on unowned, as one started so, if this process ends.
        child_->run_on_unowned({});
        REGISTRY.mark_background(id_);
        ExecutionResult result;
        result.success = true;
        result.backgrounded = true;
        return with_output(std::move(result));
    }

    const RunContext& run_;
    std::shared_ptr<Child> child_;
    std::string id_;
    const ExecutionOptions& options_;
    const bool confined_;
    Boundary boundary_;
    const std::filesystem::path start_folder_;
    std::shared_ptr<ForegroundWatch> watch_;
    // Null unless the command is a coding-agent run.
    std::shared_ptr<ClaudeCliOutput> claude_cli_;  // a coding-agent run's stream
    // Shared with the readers, which append to them while with_output copies them.
    std::shared_ptr<SharedText> stdout_ = std::make_shared<SharedText>();
    std::shared_ptr<SharedText> stderr_ = std::make_shared<SharedText>();
    std::shared_ptr<ReaderActivity> activity_ = std::make_shared<ReaderActivity>();
};

}  // namespace

// Checks the text the caller gave; the length test rejects texts shorter than the shortest prefix.
bool wants_terminal(std::string_view command) {
    return command.size() >= 4 && std::ranges::any_of(kTerminalPrefixes, [&](std::string_view prefix) {
               return command.starts_with(prefix);
           });
}

ExecutionResult run_command(const RunContext& run, const permissions::ResolvedCommand& resolved,
                            const ExecutionOptions& options, bool background) {
    // A fresh id per call; the log shows its first 8 characters.
    const std::string id = core::random_uuid();
    const std::string& command = resolved.command;
    // The coding agent is detected on the transformed command, the pseudo-terminal on the given
    // one. The coding agent never gets a pseudo-terminal.
    RunMode mode{.coding_agent = claude_cli_parser::is_claude_cli_command(command), .confined = resolved.confined};
    mode.terminal = !mode.coding_agent && wants_terminal(resolved.given_command);
    const auto& folder = resolved.start_folder;
    log_command(id, resolved, mode, folder, options);
    remember_folders(resolved.given_command, folder);

    std::vector<std::string> argv = {std::string(kCommandShell), "--noprofile", "--norc", "-c", command};
    std::shared_ptr<PrivateTempFolder> temp;
    std::shared_ptr<const core::UniqueFd> helper_file;
    Boundary boundary;
    // The helper's start rewrites argv and supplies the temp folder and the boundary lists. Its
    // failure returns an error before anything is spawned, registered or announced.
    if (mode.confined) {
        auto start = confined_start(argv);
        if (!start) {
            logger()->error("Failed to confine process: {}", start.error());
            ExecutionResult result;
            result.error = "Failed to confine process: " + start.error();
            return result;
        }
        argv = std::move(start->argv);
        helper_file = std::move(start->helper_file);
        temp = std::move(start->temp);
        boundary.writable = std::move(start->writable);
        boundary.hidden = std::move(start->hidden);
        boundary.command = command;
    }
    // Unconfined, what the command starts by name comes from outside the workspace.
    std::optional<std::filesystem::path> search_path_without;
    // Set only when a workspace folder exists and the command runs unconfined on the rules.
    if (auto workspace = permissions::workspace_folder(); workspace && resolved.unconfined_on_rules)
        search_path_without = std::move(*workspace);
    // The user's git as it is for what the user approved and for the coding agent.
    const auto env = child_environment(
        options.env, {.git_programs_switched_off = !resolved.approved_by_user && !mode.coding_agent,
                      .temp_folder = temp ? std::optional(temp->path().string()) : std::nullopt,
                      .service_addresses_removed = mode.confined,
                      .search_path_without = search_path_without});
    // The report pipe exists only for a confined run. The group is ended at exit when the command
    // runs unconfined on the rules. Only a background command gets a `runs_on` with its limit.
    auto child = Child::spawn(
        argv,
        {.working_dir = folder,
         .environment = env.entries,
         .output = mode.terminal ? core::process::OutputMode::Terminal : core::process::OutputMode::Pipes,
         .stdin_pipe = false,
         .report_pipe = mode.confined,
         .executable_fd = helper_file ? std::optional(helper_file->get()) : std::nullopt,
         .end_group_at_exit = resolved.unconfined_on_rules,
         // Nothing of a foreground command outlives the program; a background one runs on.
         .kept = core::process::Keeping{
             // The helper ends everything a confined command started, as on a stop.
             .ending = mode.confined ? core::process::Ending::ThroughChild : core::process::Ending::Group,
             .runs_on = background ? std::optional(core::process::RunsOn{.limit = background_limit(options)})
                                   : std::nullopt}});
    // A failed spawn returns an error without registering or announcing anything.
    if (!child) {
        logger()->error("Failed to spawn process: {}", child.error());
        ExecutionResult result;
        result.error = "Failed to spawn process: " + child.error();
        return result;
    }
    // The registry keeps the folder the caller asked for, while the child starts in the resolved
    // start folder.
    REGISTRY.insert(ProcessState{.id = id,
                                 .command = command,
                                 .working_dir = resolved.working_dir,
                                 .pid = static_cast<std::uint32_t>((*child)->pid()),
                                 .stdout_text = {},
                                 .stderr_text = {},
                                 .exit_code = std::nullopt,
                                 .is_running = true,
                                 .is_background = background,
                                 .started_at = now_ms(),
                                 .ended_at = std::nullopt},
                    *child);
    // Announces the given text, not the transformed command.
    emit_process_started(id, resolved.given_command);
    // The temporary folder goes when the command ends, however its end is waited for.
    if (temp) (*child)->on_exit([temp](const core::Result<ExitStatus>&) {});

    // Returns at once with the id; the report pipe is not taken on this path.
    if (background) {
        monitor_process(*child, id, options.timeout_secs, mode.confined);
        ExecutionResult result;
        result.process_id = id;
        result.success = true;
        result.backgrounded = true;
        return result;
    }
    boundary.report = (*child)->take_report();
    std::error_code error;
    // When no folder is given, the current path is used. Its error is ignored, which leaves an
    // empty path if it fails.
    const std::filesystem::path start_folder = folder ? std::filesystem::path(*folder) : std::filesystem::current_path(error);
    return ForegroundWait(run, std::move(*child), id, options, mode, std::move(boundary), start_folder).wait();
}

}  // namespace engine::terminal::executor
