/*
 * Runs one delegation from start to end. run_delegated looks up the sign-in token, creates and
 * starts a cloud automation named from the brief, records the cloud run in the local store and
 * emits the start events, then hands everything to a Follower. Follower polls the service's status
 * in a loop. It turns new steps into delegation_step events and changes to and from
 * waiting_for_user into takeover events. It stops when the run is terminal, when the 1800-second
 * limit passes, or when a stop is requested. Either ending writes the terminal state into the
 * local record through mark_terminal and yields a DelegationResult, which follow then announces
 * with the completion events.
 */
#include "engine/cloud_executor/cloud_executor.hpp"

#include <fmt/format.h>

#include "core/debug_text.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/cloud_client/cloud_client.hpp"
#include "engine/cloud_commands/cloud_token.hpp"
#include "engine/cloud_executor/module_log.hpp"
#include "repository/cloud_repository.hpp"

namespace engine::cloud_executor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The limit is measured from the Follower's construction, after the cloud run has started. The
// check uses a strict greater-than, so a delegation at exactly 1800 s still polls once more.
constexpr auto kMaxDelegationDuration = 1800s;
// The pause after a failed poll and after each non-terminal status.
constexpr auto kPollPause = 2s;
// A completed status with no text anywhere is re-polled up to kCompletionRepolls times, 800 ms
// apart. That adds at most about 2.4 s of waiting before a generic summary is chosen.
constexpr auto kCompletionRepollPause = 800ms;
constexpr int kCompletionRepolls = 3;

// Turns an empty optional into JSON null, so every event payload keeps the same keys whether or
// not the service sent a value.
template <class T>
json or_null(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

// False for none, for an empty string and for white space only.
bool has_text(const std::optional<std::string>& text) { return text && !core::utf8::trim(*text).empty(); }

// One delegation from its first poll to its result.
class Follower {
public:
    // Polling time starts here, so creating and starting the cloud run count neither towards the
    // timeout nor towards duration_seconds. run and delegation are kept as references and must
    // outlive the Follower.
    Follower(const RunContext& run, const Delegation& delegation, std::string token,
             cloud_client::StartedExecution started, std::int64_t local_run_id)
        : run_(run),
          delegation_(delegation),
          token_(std::move(token)),
          started_(std::move(started)),
          local_run_id_(local_run_id),
          polling_since_(run.clock.steady_now()) {}

    // Both ways polling can end mark the local record first, so the two completion events go out
    // exactly once, after the mark was written or its failure logged.
    DelegationResult follow() {
        DelegationResult result = poll_to_the_end();
        emit("delegation_completed", {{"parent_automation_id", delegation_.parent_automation_id},
                                      {"local_run_id", local_run_id_},
                                      {"proxy_execution_run_id", result.proxy_execution_run_id},
                                      {"status", result.status},
                                      {"summary", result.summary},
                                      {"extracted_data", or_null(result.extracted_data)},
                                      {"memory", or_null(result.memory)},
                                      {"duration_seconds", result.duration_seconds},
                                      {"steps_taken", result.steps_taken}});
        emit("cloud_execution_completed", {{"automation_id", delegation_.parent_automation_id},
                                           {"local_run_id", local_run_id_},
                                           {"proxy_execution_run_id", result.proxy_execution_run_id},
                                           {"status", result.status},
                                           {"delegated", true}});
        logger()->info("[CloudExecutor] DELEGATED done: status={} steps={} duration={}s", result.status,
                       result.steps_taken, result.duration_seconds);
        return result;
    }

private:
    // The service's run id for this delegation, reported as proxy_execution_run_id in every event
    // and result.
    const std::string& run_id() const { return started_.execution_run_id; }

    void emit(const std::string& name, const json& payload) const { run_.events.emit(name, payload); }

    // Whole seconds since polling began, truncated: 61.9 s reads as 61.
    std::uint64_t elapsed_seconds() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(run_.clock.steady_now() - polling_since_).count());
    }

    // Either the run's own stop token or the engine-wide stop flag ends the delegation.
    bool stop_requested() const {
        return run_.stop.stop_requested() || automation_agent_engine::SHOULD_STOP_EXECUTION.load();
    }

    // Each round runs in this order: timeout check, stop check, poll, relay, terminal test. Time
    // and stop are checked before every poll, so a service that keeps failing cannot hold the loop
    // past the limit or past a stop. The sleeps are given the run's stop token as well.
    DelegationResult poll_to_the_end() {
        while (true) {
            if (run_.clock.steady_now() - polling_since_ > kMaxDelegationDuration) {
                logger()->warn("[CloudExecutor] Delegation exceeded MAX_DELEGATION_DURATION; stopping");
                return ended_locally("timeout", "Delegation exceeded max duration",
                                     fmt::format("Cloud delegation timed out after {}s", elapsed_seconds()));
            }
            if (stop_requested()) {
                logger()->info("[CloudExecutor] Parent stop requested; stopping delegation");
                return ended_locally("stopped", "Parent run stopped", "Cloud delegation stopped by user");
            }
            // last_index_ tells the service which steps were already seen. relay_steps still
            // filters by index, so a step that is sent again is not relayed twice.
            auto status = cloud_client::get_status(token_, run_id(), last_index_, run_.stop);
            // A failed poll never ends the delegation. It is retried every 2 s until the timeout
            // or a stop.
            if (!status) {
                logger()->warn("[CloudExecutor] Delegation status poll failed: {}; retrying", status.error());
                run_.clock.sleep_for(kPollPause, run_.stop);
                continue;
            }
            // Steps and takeover changes are relayed on the terminal reply too, so the final steps
            // and any completion-step text are captured before the summary is chosen.
            relay_steps(*status);
            relay_takeover(*status);
            if (!status->is_terminal()) {
                run_.clock.sleep_for(kPollPause, run_.stop);
                continue;
            }
            // completion_text_ counts as text because a completion step may carry the closing
            // words when the status itself has none.
            const bool no_text = !status->completion_message && !completion_text_ && !status->error_message;
            // Only a completed status waits for text; failed or stopped runs end at once. repolls_
            // is never reset, so the three extra rounds are a budget for the whole delegation.
            if (no_text && status->status == "completed" && repolls_ < kCompletionRepolls) {
                ++repolls_;
                logger()->info("[CloudExecutor] Terminal but no completion text yet (retry {}/{})", repolls_,
                               kCompletionRepolls);
                run_.clock.sleep_for(kCompletionRepollPause, run_.stop);
                continue;
            }
            return ended_by_the_service(std::move(*status));
        }
    }

    // A step without a step_number uses its position in this reply as its index. Only indices
    // above last_index_ are taken, and last_index_ moves up to each one taken. Example: with
    // last_index_ 4, steps numbered 3, 4, 5, 6 relay 5 and 6 and leave last_index_ at 6. A
    // completion step emits nothing and is not counted in steps_taken_; it only stores its trimmed
    // text when it has any.
    void relay_steps(const cloud_client::StatusResponse& status) {
        for (std::size_t position = 0; position < status.steps.size(); ++position) {
            const auto& step = status.steps[position];
            const std::int64_t index = step.step_number.value_or(static_cast<std::int64_t>(position));
            if (index <= last_index_) continue;
            last_index_ = index;
            if (step.step_type == "completion") {
                if (has_text(step.explanation)) completion_text_ = std::string(core::utf8::trim(*step.explanation));
                continue;
            }
            // The shown text falls back to next_step, then to the word Step. An explanation that
            // is present but blank is kept as it is.
            const std::string explanation = step.explanation ? *step.explanation : step.next_step.value_or("Step");
            emit("delegation_step", {{"parent_automation_id", delegation_.parent_automation_id},
                                     {"local_run_id", local_run_id_},
                                     {"step_index", or_null(step.step_number)},
                                     {"action_type", or_null(step.step_type)},
                                     {"explanation", explanation},
                                     {"next_step", or_null(step.next_step)},
                                     {"status", or_null(step.status)},
                                     {"error", or_null(step.error_message)}});
            ++steps_taken_;
        }
    }

    // Fires on edges only: one required event when the status turns waiting_for_user, one resolved
    // event when it leaves that status, and nothing while it stays. A run that ends while a
    // takeover is open gets the resolved event on its terminal reply.
    void relay_takeover(const cloud_client::StatusResponse& status) {
        const bool waiting = status.status == "waiting_for_user";
        if (waiting && !taking_over_) {
            logger()->info("[CloudExecutor] Cloud requested takeover for run {}", run_id());
            emit("delegation_takeover_required", {{"parent_automation_id", delegation_.parent_automation_id},
                                                  {"local_run_id", local_run_id_},
                                                  {"proxy_execution_run_id", run_id()},
                                                  {"instructions", or_null(status.takeover_instructions)},
                                                  {"reasoning", or_null(status.takeover_reasoning)},
                                                  {"started_at", or_null(status.takeover_started_at)}});
            taking_over_ = true;
        } else if (!waiting && taking_over_) {
            logger()->info("[CloudExecutor] Takeover resolved for run {}", run_id());
            emit("delegation_takeover_resolved", {{"parent_automation_id", delegation_.parent_automation_id},
                                                  {"local_run_id", local_run_id_},
                                                  {"proxy_execution_run_id", run_id()}});
            taking_over_ = false;
        }
    }

    // The summary is chosen in this order: the status's completion message, the completion-step
    // text, the error message, then a generic line by status. Example: cancelled with no text
    // gives Cloud delegation stopped., and an unknown status x gives Cloud delegation ended (x).
    // The local record stores the same summary as its message.
    DelegationResult ended_by_the_service(cloud_client::StatusResponse status) {
        std::string summary;
        if (status.completion_message) summary = *status.completion_message;
        else if (completion_text_) summary = *completion_text_;
        else if (status.error_message) summary = *status.error_message;
        else if (status.status == "completed") summary = "Cloud delegation completed.";
        else if (status.status == "failed") summary = "Cloud delegation failed.";
        else if (status.status == "stopped" || status.status == "cancelled") summary = "Cloud delegation stopped.";
        else summary = fmt::format("Cloud delegation ended ({})", status.status);
        mark_terminal(status.status, summary, status.extracted_data);
        // Memory of white space only is dropped, which keeps the rule that memory, when present,
        // holds text.
        return DelegationResult{.status = std::move(status.status),
                                .summary = std::move(summary),
                                .proxy_execution_run_id = run_id(),
                                .memory = has_text(status.memory) ? std::move(status.memory) : std::nullopt,
                                .extracted_data = std::move(status.extracted_data),
                                .duration_seconds = elapsed_seconds(),
                                .local_run_id = local_run_id_,
                                .steps_taken = steps_taken_};
    }

    // The stop request goes out even though the run's own token has fired.
    DelegationResult ended_locally(std::string status, const std::string& reason, std::string summary) {
        (void)cloud_client::stop_execution(token_, run_id());
        // The local record gets the short reason, while the result's summary carries the longer
        // text meant for the planner. The outcome of the stop call is discarded, so the delegation
        // ends locally whether or not the service accepted the stop.
        mark_terminal(status, reason, std::nullopt);
        return DelegationResult{.status = std::move(status),
                                .summary = std::move(summary),
                                .proxy_execution_run_id = run_id(),
                                .memory = std::nullopt,
                                .extracted_data = std::nullopt,
                                .duration_seconds = elapsed_seconds(),
                                .local_run_id = local_run_id_,
                                .steps_taken = steps_taken_};
    }

    // A failed write is only logged. The result is still returned, and the local record then stays
    // without its terminal state.
    void mark_terminal(const std::string& status, const std::string& message,
                       const std::optional<json>& data) const {
        auto marked = run_.store.db_mut([&](SQLite::Database& db) {
            return repository::cloud_repository::mark_cloud_run_terminal(db, local_run_id_, status, message, data);
        });
        if (!marked)
            logger()->error("[CloudExecutor] Failed to mark cloud run {} terminal: {}", local_run_id_, marked.error());
    }

    // Borrowed from the caller of run_delegated.
    const RunContext& run_;
    const Delegation& delegation_;
    std::string token_;
    cloud_client::StartedExecution started_;
    std::int64_t local_run_id_;
    std::chrono::steady_clock::time_point polling_since_;
    // Starts at -1 so that the first step, index 0, is taken.
    std::int64_t last_index_ = -1;
    // The trimmed text of the latest completion step that had text; a later one replaces it.
    std::optional<std::string> completion_text_;
    // Counts only the steps relayed as events, not the service's own numbering.
    std::uint32_t steps_taken_ = 0;
    // True while a takeover_required event has no matching resolved event yet.
    bool taking_over_ = false;
    // Extra completion re-polls used so far, capped at kCompletionRepolls.
    int repolls_ = 0;
};

}  // namespace

// Every failure before the local record exists returns an error without emitting any event. A new
// cloud automation is created for each delegation, and both the create and the start calls receive
// the run's stop token.
core::Result<DelegationResult> run_delegated(const RunContext& run, const Delegation& delegation) {
    // A lookup error passes through unchanged; a missing token becomes the sign-in failure.
    auto token = TRY(cloud_commands::find_jwt(run.store));
    if (!token) return core::fail("Cloud delegation requires sign-in. Please sign in and retry.");
    const std::string name = derive_automation_name(delegation.task_brief);
    const auto cloud_id =
        TRY(cloud_client::create_cloud_automation(*token, name, delegation.task_brief, std::nullopt, run.stop));
    // The name is logged shortened and quoted; the brief is logged only by its byte length.
    logger()->info("[CloudExecutor] DELEGATED start: parent_auto={} cloud_id={} name={} brief_len={}",
                   delegation.parent_automation_id, cloud_id,
                   core::debug_text::quoted(core::text_cut::echo(name)), delegation.task_brief.size());
    auto started = TRY(cloud_client::start_execution(*token, cloud_id, std::nullopt, delegation.save_profile, run.stop));
    // The local record links the cloud run to the parent automation and, when one is given, to the
    // parent's local run.
    const auto local_run_id = run.store.db_mut([&](SQLite::Database& db) {
        return repository::cloud_repository::insert_cloud_run(
            db, {.automation_id = delegation.parent_automation_id,
                 .proxy_execution_run_id = started.execution_run_id,
                 .vm_ip = started.vm_ip,
                 .hostname = started.hostname,
                 .parent_local_run_id = delegation.parent_local_run_id});
    });
    if (!local_run_id) {
        // Nobody would follow or stop a cloud run without its local record; it would go on billing.
        if (auto stopped = cloud_client::stop_execution(*token, started.execution_run_id); !stopped)
            logger()->warn("[CloudExecutor] Could not stop unrecorded cloud run {}: {}", started.execution_run_id,
                           stopped.error());
        // The caller gets the store's error whether or not the stop call succeeded.
        return core::fail(fmt::format("Failed to record delegated run locally: {}", local_run_id.error()));
    }
    // Two start events go out. The first is specific to delegation and carries the brief and the
    // parent run. The second is the generic cloud one, flagged delegated, and pairs with the two
    // completion events in Follower::follow.
    run.events.emit("delegation_started", json{{"parent_automation_id", delegation.parent_automation_id},
                                               {"parent_local_run_id", or_null(delegation.parent_local_run_id)},
                                               {"local_run_id", *local_run_id},
                                               {"proxy_execution_run_id", started.execution_run_id},
                                               {"vm_ip", or_null(started.vm_ip)},
                                               {"hostname", or_null(started.hostname)},
                                               {"task_brief", delegation.task_brief}});
    run.events.emit("cloud_execution_started", json{{"automation_id", delegation.parent_automation_id},
                                                    {"local_run_id", *local_run_id},
                                                    {"proxy_execution_run_id", started.execution_run_id},
                                                    {"vm_ip", or_null(started.vm_ip)},
                                                    {"hostname", or_null(started.hostname)},
                                                    {"delegated", true}});
    // From here the call always returns a result, never an error: timeouts, stops and failed polls
    // all end up as a DelegationResult status.
    return Follower(run, delegation, std::move(*token), std::move(started), *local_run_id).follow();
}

}  // namespace engine::cloud_executor
