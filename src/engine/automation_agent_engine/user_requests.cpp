/*
 * Implements the two waits that hand the run to the user. Each wait first drains any leftover
 * signal from its shared slot. It then opens the request through open_request (log line, raised
 * window, front-end event) and pauses usage with a UsagePause. After that it polls the slot every
 * kPollInterval on the run's clock until the user answers, the limit passes or the run stops. Each
 * slot is read and cleared in one step under its own mutex, so a signal is taken at most once.
 */
#include "engine/automation_agent_engine/user_requests.hpp"

#include <fmt/format.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/time.hpp"
#include "engine/automation_agent_engine/main_window.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_agent_engine/usage_pause.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/usage_tracker.hpp"

namespace engine::automation_agent_engine {
namespace {

using namespace std::chrono_literals;
using automation_log::log_and_file;

constexpr auto kPollInterval = 100ms;

// The texts of one kind of request.
struct Request {
    // The parameter name is used twice: as the key read from the action's parameters and as the
    // key of the text in the emitted event.
    const char* parameter;
    const char* fallback;
    const char* requesting;  // the log line's start
    const char* raised_line;
    const char* event;
    const char* paused_line;
};

constexpr Request kTakeoverRequest{"instructions", "Please complete the required action", "Requesting user takeover",
                                   "Brought Dorvan window to foreground for user takeover", "user_takeover_required",
                                   "Usage timer paused for user takeover"};
constexpr Request kClarificationRequest{"question", "Please provide clarification", "Requesting clarification",
                                        "Brought Dorvan window to foreground for clarification request",
                                        "clarification_required", "Usage timer paused for clarification request"};

// Logs the request, raises the window and tells the front end; gives the text
// the user was shown.
std::string open_request(const RunContext& run, const types::AgentAction& action, const Request& request) {
    const auto found = action.parameters->find(request.parameter);
    // The fallback applies only when the key is absent; a present but empty value is shown as it
    // is.
    std::string text = found != action.parameters->end() ? found->second : std::string(request.fallback);
    log_and_file("INFO", fmt::format("{}: {}", request.requesting, text));
    bring_main_window_to_front(request.raised_line);
    // The event payload carries the shown text under the request's parameter name, plus the
    // action's reasoning and a UTC RFC 3339 timestamp.
    run.events.emit(request.event, {{request.parameter, text},
                                    {"reasoning", action.reasoning},
                                    {"timestamp", core::time::now_rfc3339_utc()}});
    logger()->info("{}", request.paused_line);
    return text;
}

// Reads and clears the completion flag in one go.
bool take_takeover_completion() {
    auto& done = TAKEOVER_COMPLETE();
    std::lock_guard lock(done.mutex);
    // std::exchange returns the old flag and leaves false in the slot, so a single completion
    // satisfies only one poll.
    return std::exchange(done.value, false);
}

std::optional<std::string> take_clarification() {
    auto& response = CLARIFICATION_RESPONSE();
    std::lock_guard lock(response.mutex);
    // The slot is left empty, so the same answer is never taken twice.
    return std::exchange(response.value, std::nullopt);
}

void log_resumed(UsagePause& pause) {
    // The waited time is truncated to whole seconds; for example, 2.9 s is logged as 2.
    const auto waited = pause.end();
    logger()->info("Usage timer resumed. Paused for {} seconds",
                   std::chrono::duration_cast<std::chrono::seconds>(waited).count());
}

// Marks a question as waiting for the life of its wait, so a chat knows whether
// its next message can still answer it.
class AwaitedClarification {
public:
    // Release stores pair with acquire loads made elsewhere. The destructor lowers the flag on
    // every return path, including a timeout and a stop.
    AwaitedClarification() { CLARIFICATION_AWAITED().store(true, std::memory_order_release); }
    ~AwaitedClarification() { CLARIFICATION_AWAITED().store(false, std::memory_order_release); }
    AwaitedClarification(const AwaitedClarification&) = delete;
    AwaitedClarification& operator=(const AwaitedClarification&) = delete;
};

std::string answer_length(const std::string& answer) { return fmt::format("[{} chars]", answer.size()); }

}  // namespace

ActionOutcome request_takeover_action(const RunContext& run, const types::AgentAction& action) {
    if (!action.parameters) return core::fail("Instructions required for user takeover");
    // A completion left from an earlier request never ends this one.
    take_takeover_completion();
    open_request(run, action, kTakeoverRequest);
    UsagePause pause(run);
    logger()->info("Waiting for user to complete manual action...");
    // The clock starts after the request is opened, so raising the window does not count against
    // kTakeoverLimit.
    const auto start = run.clock.steady_now();
    while (true) {
        // Completion is checked before the limit, so a completion seen in the same pass as the
        // timeout still succeeds.
        if (take_takeover_completion()) {
            log_and_file("INFO", "User completed takeover action");
            log_resumed(pause);
            // The pause is ended and logged before this sleep, so the 2 s that follow are billed
            // again.
            run.clock.sleep_for(2s, run.stop);
            return "User completed takeover";
        }
        if (run.clock.steady_now() - start >= kTakeoverLimit) {
            logger()->warn("User takeover timed out after 5 minutes");
            return core::fail("User takeover timed out");
        }
        // This check, unlike the one in the clarification wait, comes after the timeout check.
        if (stop_requested(run.stop)) {
            logger()->info("Takeover cancelled - automation stopped");
            return core::fail("Takeover cancelled - automation stopped");
        }
        run.clock.sleep_for(kPollInterval, run.stop);
    }
}

ActionOutcome ask_clarification_action(const RunContext& run, const types::AgentAction& action) {
    if (!action.parameters) return core::fail("Clarification question is required for AskClarification action");
    // An answer left from an earlier question never answers this one.
    take_clarification();
    // The flag is raised before open_request emits the event, so the front end never hears of a
    // question the engine does not mark as awaited.
    const AwaitedClarification awaited;
    // The shown question, or its fallback, is kept so the conversation message can pair it with
    // the answer.
    const std::string question = open_request(run, action, kClarificationRequest);
    UsagePause pause(run);
    logger()->info("Waiting for user to provide clarification...");
    const auto start = run.clock.steady_now();
    while (true) {
        if (auto answer = take_clarification()) {
            // Answers are often codes or passwords: the logs get their length.
            logger()->info("User provided clarification: {}", answer_length(*answer));
            log_and_file("INFO", fmt::format("User clarification received: {}", answer_length(*answer)));
            log_resumed(pause);
            // The flag is set under LLM_SESSION's lock and logged after the lock is released. With
            // no session the answer is dropped, yet the action still succeeds.
            bool added = false;
            {
                auto& slot = usage_tracker::LLM_SESSION();
                std::lock_guard lock(slot.mutex);
                if (slot.session) {
                    slot.session->add_user_message(
                        fmt::format("## User Clarification\nQuestion: {}\nAnswer: {}", question, *answer));
                    added = true;
                }
            }
            if (added) logger()->info("Added clarification to LLM session");
            run.clock.sleep_for(500ms, run.stop);
            return "User provided clarification";
        }
        // Stop is checked before the limit here, so a stop in the last poll is reported as a
        // cancellation rather than a timeout.
        if (stop_requested(run.stop)) {
            logger()->info("Clarification request cancelled - automation stopped");
            return core::fail("Clarification request cancelled - automation stopped");
        }
        if (run.clock.steady_now() - start >= kClarificationLimit) {
            logger()->warn("Clarification request timed out after 2 minutes");
            return core::fail("Clarification request timed out");
        }
        run.clock.sleep_for(kPollInterval, run.stop);
    }
}

}  // namespace engine::automation_agent_engine
