/*
 * Runs remote tasks in the background and reports their progress to paired clients. start_task_run
 * posts a task on the runtime's io context and returns at once; the task owns copies of the app,
 * state, lease and start. That task broadcasts task_started, runs either the saved automation or a
 * newly stored one, and broadcasts the end as run_end classifies it. Only then does it give the
 * lease back with the outcome. stop_current_run asks the engine to stop and closes the run record
 * as "stopped". The lease's stop token is what lets run_end report a stopped run as stopped.
 */
#include "engine/remote_bridge/task_runs.hpp"

#include <fmt/format.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/runtime.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/remote_bridge/module_log.hpp"
#include "engine/remote_bridge/task_names.hpp"
#include "repository/automation_repository.hpp"

namespace engine::remote_bridge {
namespace {

using automation_agent_engine::RunLease;
using nlohmann::json;

// A failure event carries the error twice: once raw under "error" and once inside the status
// message.
void announce_end(const BridgeState& state, const RunLease& lease, std::int64_t automation_id,
                  const core::Result<void>& outcome) {
    switch (run_end(lease, outcome)) {
        case RunEnd::Completed:
            state.broadcast_event(BridgeEvent::make(
                "task_completed", {{"automation_id", automation_id}, {"status_message", "Task completed successfully"}}));
            return;
        case RunEnd::Stopped:
            state.broadcast_event(
                BridgeEvent::make("task_stopped", {{"automation_id", automation_id}, {"status_message", "Task stopped"}}));
            return;
        case RunEnd::Failed:
            state.broadcast_event(BridgeEvent::make("task_failed", {{"automation_id", automation_id},
                                                                    {"error", outcome.error()},
                                                                    {"status_message", "Task failed: " + outcome.error()}}));
            return;
    }
}

core::Result<void> run_and_announce(const BridgeApp& app, const BridgeState& state, const RunLease& lease,
                                    std::int64_t automation_id, std::optional<std::string> instructions,
                                    bool agent_mode) {
    // The runner gets the same lease, so its stop token is the one run_end checks afterwards.
    auto outcome = app.runner->run(lease, {automation_id, std::move(instructions)}, agent_mode);
    announce_end(state, lease, automation_id, outcome);
    return outcome;
}

core::Result<void> run_saved(const BridgeApp& app, const BridgeState& state, const RunLease& lease,
                             std::int64_t automation_id, const TaskStart& start) {
    state.broadcast_event(BridgeEvent::make(
        "task_started", {{"automation_id", automation_id}, {"task_description", start.description}}));
    // An empty description means the saved automation runs with no additional instructions.
    auto instructions = start.description.empty() ? std::nullopt : std::optional(start.description);
    return run_and_announce(app, state, lease, automation_id, std::move(instructions), start.agent_mode);
}

core::Result<void> run_new(const BridgeApp& app, const BridgeState& state, const RunLease& lease,
                           const TaskStart& start) {
    // The started event is sent before the automation exists, so it has no automation_id.
    state.broadcast_event(BridgeEvent::make(
        "task_started",
        {{"task_description", start.description}, {"status_message", "Creating and starting task..."}}));
    auto id = create_named_automation(app.store, task_name(start.description), start.description);
    if (!id) {
        logger()->error("[RemoteBridge] Failed to create automation: {}", id.error());
        // Clients get only a generic error here; the detail goes to the log and the returned
        // outcome. No end event follows, because no run ever started.
        state.broadcast_event(BridgeEvent::make(
            "task_failed", {{"error", "Failed to create automation"}, {"status_message", "Failed to create task"}}));
        return core::fail(id.error());
    }
    // The description serves both as the source of the name and as the run's instructions.
    return run_and_announce(app, state, lease, *id, start.description, start.agent_mode);
}

}  // namespace

RunEnd run_end(const RunLease& lease, const core::Result<void>& outcome) {
    // The stop check comes first, so a stopped run counts as Stopped whether the runner returned
    // success or an error. For example, stop requested plus a runner error gives task_stopped, not
    // task_failed.
    if (lease.stop_token().stop_requested()) return RunEnd::Stopped;
    return outcome ? RunEnd::Completed : RunEnd::Failed;
}

core::Result<std::int64_t> create_named_automation(const configuration::state::ServiceAccess& store,
                                                   const std::string& name, const std::string& objective) {
    return store.db_mut([&](SQLite::Database& db) {
        // The two empty strings are the new automation's empty scripts; save_automation returns
        // the new id.
        return repository::automation_repository::save_automation(db, name, objective, "", "");
    });
}

void stop_current_run(core::AppHandle& events, const configuration::state::ServiceAccess& store) {
    (void)automation_agent_engine::stop_execution();
    // The default stop token is never requested, so finalizing cannot be cut short. The record's
    // status is set to "stopped".
    automation_agent_engine::finalize_execution_run(application_run_context(events, store, {}), "stopped",
                                                    std::nullopt);
}

void start_task_run(const BridgeApp& app, const BridgeState& state, RunLease lease, TaskStart start) {
    // The lambda captures by value so it outlives the caller. It is mutable so the lease can be
    // moved out in give_back.
    boost::asio::post(app.runtime.io(), [app, state, lease = std::move(lease), start = std::move(start)]() mutable {
        auto outcome = start.automation_id ? run_saved(app, state, lease, *start.automation_id, start)
                                           : run_new(app, state, lease, start);
        // The lease is given back only after the end event, so no new run can take the slot before
        // clients have heard how this one ended.
        std::move(lease).give_back(std::move(outcome));
    });
}

}  // namespace engine::remote_bridge
