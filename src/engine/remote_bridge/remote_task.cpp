/*
 * Runs one remote task to its end on the calling thread and answers "Task completed" or the error
 * of the step that failed. execute_remote_task checks the request and takes a lease from the run
 * slot. It passes the lease to run_request, which takes one of three paths: a saved automation by
 * id, a new agent-mode automation stored from the description, or an automation the planner
 * generates. Every path ends in run, which calls the bridge's runner under that same lease.
 * Afterwards the lease goes back to the slot, carrying the run's error when there was one.
 */
#include "engine/remote_bridge/remote_task.hpp"

#include "core/debug_text.hpp"
#include "core/text_cut.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/remote_bridge/module_log.hpp"
#include "engine/remote_bridge/task_names.hpp"
#include "engine/remote_bridge/task_runs.hpp"

namespace engine::remote_bridge {
namespace {

using automation_agent_engine::RunLease;

// Every successful path returns this exact text to the caller.
constexpr std::string_view kCompleted = "Task completed";

core::Result<std::string> run(const BridgeApp& app, const RunLease& lease, std::int64_t automation_id,
                              std::optional<std::string> instructions, bool agent_mode) {
    // TRY_VOID hands the runner's error back unchanged, so the caller sees the message of the step
    // that failed.
    TRY_VOID(app.runner->run(lease, {automation_id, std::move(instructions)}, agent_mode));
    return std::string(kCompleted);
}

core::Result<std::string> run_generated(const BridgeApp& app, const RunLease& lease, const std::string& description) {
    // The planner is given the description's first five words as the name. A TRY failure means the
    // call itself failed; a response that arrives can still report failure through `success`.
    const auto generated = TRY(app.runner->generate(description, first_words(description)));
    if (!generated.success) {
        const std::string error = generated.error.value_or("Unknown error generating automation");
        logger()->error("[RemoteBridge] Synthetic generation failed: {}", error);
        return core::fail(error);
    }
    // A generation that reports success but has no id cannot be run, so it is treated as a
    // failure.
    if (!generated.automation_id) return core::fail("Synthetic generation succeeded but no automation_id returned");
    logger()->info("[RemoteBridge] Synthetic automation created: ID={}, name={}", *generated.automation_id,
                   core::debug_text::optional(generated.generated_name.transform(
                       [](const std::string& name) { return core::text_cut::echo(name); })));
    // The generated automation runs in standard mode with no additional instructions; the
    // description is not passed a second time.
    return run(app, lease, *generated.automation_id, std::nullopt, false);
}

core::Result<std::string> run_request(const BridgeApp& app, const RunLease& lease, const RemoteTaskRequest& request) {
    const std::string& description = request.task_description;
    if (request.automation_id) {
        // An empty description means the saved automation runs with no additional instructions.
        auto instructions = description.empty() ? std::nullopt : std::optional(description);
        return run(app, lease, *request.automation_id, std::move(instructions), request.agent_mode);
    }
    if (!request.agent_mode) return run_generated(app, lease, description);
    // Agent mode stores a new automation named by task_name (at most 50 bytes) with the
    // description as its objective. It then runs that automation with the description as its
    // instructions as well.
    const auto id = TRY(create_named_automation(app.store, task_name(description), description));
    logger()->info("[RemoteBridge] Agent mode automation created: ID={}", id);
    return run(app, lease, id, description, true);
}

}  // namespace

core::Result<std::string> execute_remote_task(const BridgeApp& app, const RemoteTaskRequest& request) {
    logger()->info("[RemoteBridge] execute_remote_task: {} (automation_id: {}, agent_mode: {})",
                   core::debug_text::quoted(request.task_description),
                   request.automation_id ? std::to_string(*request.automation_id) : std::string("none"),
                   request.agent_mode);
    // This check runs before the slot is taken, so an empty request never holds up another run.
    if (!request.automation_id && request.task_description.empty())
        return core::fail("No task description or automation ID provided");
    // Fails when another run holds the slot; in that case nothing has been stored or generated
    // yet.
    auto lease = TRY(automation_agent_engine::RUN_SLOT().take());
    auto outcome = run_request(app, lease, request);
    // Carries the run's error only when the run failed, so the slot records how the run ended.
    core::Result<void> slot_outcome;
    if (!outcome) slot_outcome = core::fail(outcome.error());
    // The lease is given back on both the success path and the failure path, which frees the slot
    // for the next run.
    std::move(lease).give_back(std::move(slot_outcome));
    return outcome;
}

}  // namespace engine::remote_bridge
