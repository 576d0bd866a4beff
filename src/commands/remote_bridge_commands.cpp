/*
 * Connects the window's remote bridge commands to the bridge engine. Each command reads its
 * arguments from the Invocation and passes them to the bridge function of the same name. Status,
 * start and pairing code all use the process-wide state from GLOBAL_BRIDGE_STATE. Start and
 * execute also get a BridgeApp that bridge_app builds for each call. The store queries need only
 * the app context.
 */
#include "commands/remote_bridge_commands.hpp"

#include "engine/remote_bridge/remote_task.hpp"
#include "engine/remote_bridge/window_commands.hpp"

namespace commands::remote_bridge_commands {
namespace {

namespace bridge = engine::remote_bridge;
using nlohmann::ordered_json;

// Builds the BridgeApp from the app's events, the app and the runtime, plus a new shared
// EngineTaskRunner over those same three, so each call gets its own runner.
bridge::BridgeApp bridge_app(const Invocation& call) {
    auto& events = call.app().events();
    return {events, call.app(), call.runtime(),
            std::make_shared<bridge::EngineTaskRunner>(events, call.app(), call.runtime())};
}

}  // namespace

// Needs no arguments: the answer comes only from the global bridge state.
core::Result<ordered_json> get_remote_bridge_status(const Invocation&) {
    return bridge::get_remote_bridge_status(bridge::GLOBAL_BRIDGE_STATE());
}

core::Result<ordered_json> start_remote_bridge(const Invocation& call) {
    return TRY(bridge::start_remote_bridge(bridge_app(call), bridge::GLOBAL_BRIDGE_STATE()));
}

core::Result<ordered_json> regenerate_pairing_code(const Invocation&) {
    return bridge::regenerate_pairing_code(bridge::GLOBAL_BRIDGE_STATE());
}

core::Result<ordered_json> get_all_automations_command(const Invocation& call) {
    return TRY(bridge::get_all_automations_command(call.app()));
}

core::Result<ordered_json> get_execution_history_command(const Invocation& call) {
    // The limit argument is required and read as a 32-bit integer.
    return TRY(bridge::get_execution_history_command(call.app(), call.arg<std::int32_t>("limit")));
}

core::Result<ordered_json> get_execution_details_command(const Invocation& call) {
    return TRY(bridge::get_execution_details_command(call.app(), call.arg<std::int64_t>("executionRunId")));
}

core::Result<ordered_json> stop_remote_task(const Invocation& call) {
    // Uses the app and its events only, not the global bridge state or a BridgeApp.
    return bridge::stop_remote_task(call.app().events(), call.app());
}

core::Result<ordered_json> execute_remote_task(const Invocation& call) {
    // Only taskDescription is required: automationId stays empty when absent, and agentMode falls
    // back to false.
    return TRY(bridge::execute_remote_task(
        bridge_app(call), {.task_description = call.arg<std::string>("taskDescription"),
                           .automation_id = call.optional_arg<std::int64_t>("automationId"),
                           .agent_mode = call.optional_arg<bool>("agentMode").value_or(false)}));
}

}  // namespace commands::remote_bridge_commands
