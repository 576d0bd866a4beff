/*
 * Starts, steers and stops automation runs for the front end. play_automation checks that the
 * automation exists and takes the process-wide run slot. It then emits a starting playback_status,
 * announces the lease's closing events and posts play to the runtime's io context. play runs the
 * automation, in agent mode or plain, under a context bound to the lease's stop token, then gives
 * the lease back with the outcome. stop_automation asks for a stop, closes the run row as stopped,
 * switches the recorder off and emits the stop events. The remaining commands hand the user's
 * input to the running engine.
 */
#include "commands/run_control_commands.hpp"

#include <SQLiteCpp/Database.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "commands/run_context.hpp"
#include "engine/automation_agent_engine/agent_mode_run.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/execute_automation.hpp"
#include "engine/automation_agent_engine/playback_status.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "repository/automation_repository.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/recorder.hpp"

namespace commands::run_control_commands {
namespace {

namespace engine_run = engine::automation_agent_engine;
using nlohmann::ordered_json;
using engine_run::play_status;
using engine_run::stopped_playback_status;

// A function-local static, so the logger is looked up once, on the first call, and shared
// afterwards.
const auto& logger() {
    static auto log = core::logger_for("Vestrel");
    return log;
}

// A one-key object holding the current UTC time as RFC 3339 text; takeover and clarification
// attach it to their confirmation events.
nlohmann::json stamped() { return {{"timestamp", core::time::now_rfc3339_utc()}}; }

// The play run's task: the run, then the slot back with the closing events
// the command announced.
void play(const AppContext& app, core::Runtime& runtime, engine_run::RunLease lease,
          const engine_run::RunRequest& request, bool agent_mode) {
    // The context's stop token comes from the lease, so a stop on the run slot reaches the running
    // automation.
    const auto context = run_context(app, lease.stop_token());
    auto outcome = agent_mode ? engine_run::execute_automation_agent_mode(lease, context, runtime, request)
                              : engine_run::execute_automation(lease, context, runtime, request);
    // The stopped check comes first, so a run that ends without error after a stop is logged as
    // stopped, not as completed.
    if (outcome && engine_run::last_closed_run_was_stopped())
        logger()->info("Automation execution stopped");
    else if (outcome)
        logger()->info("Automation execution completed successfully");
    else
        logger()->error("Automation execution failed: {}", outcome.error());
    // The lease is consumed here and the outcome travels back with it.
    std::move(lease).give_back(std::move(outcome));
}

}  // namespace

core::Result<ordered_json> play_automation(const Invocation& call) {
    const auto automation_id = call.arg<std::int64_t>("automationId");
    auto instructions = call.optional_arg<std::string>("additionalInstructions");
    const bool agent_mode = call.optional_arg<bool>("agentMode").value_or(false);
    auto found = call.app().db([&](SQLite::Database& db) {
        return repository::automation_repository::get_automation_by_id(db, automation_id);
    });
    if (!found) return core::fail(found.error());
    if (!*found) return core::fail("Automation not found");
    if (agent_mode) logger()->info("Starting automation {} in AGENT MODE", automation_id);
    // Empty or absent instructions are not logged; the rest are logged through text_cut::echo.
    if (instructions && !instructions->empty())
        logger()->info("Additional instructions for automation {}: {}", automation_id,
                       core::text_cut::echo(*instructions));
    // Taken before the answer, so no other start slips in before the run's task.
    auto lease = TRY(engine_run::RUN_SLOT().take());
    call.app().events().emit(
        "playback_status",
        play_status(true, 0, agent_mode ? "Starting agent mode automation..." : "Starting automation...", agent_mode));
    // Records where and which closing events the run must send (the Play set, with this run's
    // agent mode), so the run's end matches this start.
    lease.announce({.events = &call.app().events(), .set = engine_run::ClosingSet::Play, .agent_mode = agent_mode});
    // The lease and the request are moved into the task; the lambda is mutable so the lease can be
    // moved on again into play.
    boost::asio::post(call.runtime().io(),
                      [&app = call.app(), &runtime = call.runtime(), lease = std::move(lease),
                       request = engine_run::RunRequest{automation_id, std::move(instructions)},
                       agent_mode]() mutable {
                          play(app, runtime, std::move(lease), request, agent_mode);
                      });
    // Answers null at once; the run's result reaches the front end only through events.
    return nullptr;
}

core::Result<ordered_json> stop_automation(const Invocation& call) {
    (void)engine_run::stop_execution();
    // A default stop_token, which carries no stop state, is enough here: finalizing does not need
    // to be stoppable.
    engine_run::finalize_execution_run(run_context(call.app(), {}), "stopped", std::nullopt);
    window_details_collector::macos::macos_accessibility_engine::set_recording_enabled(false);
    call.app().events().emit("playback_status", stopped_playback_status());
    call.app().events().emit("automation_stopped", nullptr);
    return nullptr;
}

core::Result<ordered_json> complete_takeover(const Invocation& call) {
    logger()->info("Frontend signaled takeover completion");
    // If the engine refuses, TRY returns its failure and takeover_completed is not emitted.
    TRY_VOID(engine_run::complete_takeover());
    call.app().events().emit("takeover_completed", stamped());
    return nullptr;
}

core::Result<ordered_json> submit_clarification(const Invocation& call) {
    auto response = call.arg<std::string>("response");
    // The answer may be private: its length only.
    logger()->info("Frontend submitted clarification ({} chars)", response.size());
    // Moved into the engine after the log line has read only its size.
    TRY_VOID(engine_run::submit_clarification(std::move(response)));
    call.app().events().emit("clarification_received", stamped());
    return nullptr;
}

core::Result<ordered_json> send_user_message(const Invocation& call) {
    const auto message = call.arg<std::string>("message");
    logger()->info("Frontend sent user message during execution: {}", message);
    // On success no event is emitted, unlike takeover and clarification.
    TRY_VOID(engine_run::send_user_message(message));
    return nullptr;
}

}  // namespace commands::run_control_commands
