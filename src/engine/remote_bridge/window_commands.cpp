/*
 * Handles the desktop window's bridge commands, answering in the shapes from summaries.cpp or from
 * bridge state. The status and pairing-code commands work only on BridgeState. Starting the server
 * binds before it answers. The list and history commands reuse the summary helpers. Run details
 * combine the run record, its steps read separately, and the automation's name looked up by id.
 * Stopping delegates to stop_current_run and always answers "Task stopped".
 */
#include "engine/remote_bridge/window_commands.hpp"

#include <fmt/format.h>

#include "engine/remote_bridge/bridge_server.hpp"
#include "engine/remote_bridge/module_log.hpp"
#include "engine/remote_bridge/summaries.hpp"
#include "engine/remote_bridge/task_runs.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"

namespace engine::remote_bridge {
namespace {

using nlohmann::json;

// One step's fields, with its optional texts written as null.
json step_details(const entity::automation_execution::AutomationExecutionStep& step) {
    return {{"id", step.id},
            {"step_number", step.step_number},
            {"timestamp", step.timestamp},
            {"explanation", text_or_null(step.explanation)},
            {"next_step", text_or_null(step.next_step)},
            {"status", step.status},
            {"error_message", text_or_null(step.error_message)},
            {"step_type", step.step_type}};
}

// Looks up a single row rather than loading every name. A read error or a missing row gives
// "Automation #id" through an empty map.
std::string name_of(const configuration::state::ServiceAccess& store, std::int64_t automation_id) {
    auto found = store.db([&](SQLite::Database& db) {
        return repository::automation_repository::get_automation_by_id(db, automation_id);
    });
    // `found` must hold both a successful read and an existing automation before its name is used.
    return found && *found ? (*found)->name : automation_name({}, automation_id);
}

}  // namespace

json get_remote_bridge_status(const BridgeState& state) {
    return {{"running", state.is_running()},
            {"port", state.get_port()},
            {"pairing_code", state.get_pairing_code()},
            {"connected_clients", state.get_connected_clients()}};
}

core::Result<json> start_remote_bridge(const BridgeApp& app, const BridgeState& state) {
    // A failed bind returns the error through TRY; already_running selects which message is sent.
    const auto started = TRY(start_bridge_server(app, state, {.listen = bridge_listen_address()}));
    // The port and pairing code are read from state after the start, so they are the server's
    // current values.
    return json{{"running", true},
                {"port", state.get_port()},
                {"pairing_code", state.get_pairing_code()},
                {"message", started.already_running ? "Bridge is already running" : "Bridge server starting"}};
}

std::string regenerate_pairing_code(const BridgeState& state) {
    std::string code = state.regenerate_pairing_code();
    // The log line records that the code changed but does not contain the code itself.
    logger()->info("[RemoteBridge] Pairing code regenerated");
    return code;
}

core::Result<json> get_all_automations_command(const configuration::state::ServiceAccess& store) {
    json list = json::array();
    // Unlike automation_names, a read failure here fails the whole command instead of giving an
    // empty list.
    for (const auto& automation : TRY(all_automations(store))) list.push_back(automation_summary(automation));
    return list;
}

core::Result<json> get_execution_history_command(const configuration::state::ServiceAccess& store,
                                                 std::int32_t limit) {
    // The limit reaches the repository unchanged; per the history contract, a negative limit means
    // no limit.
    return run_history(store, limit);
}

core::Result<json> get_execution_details_command(const configuration::state::ServiceAccess& store,
                                                 std::int64_t execution_run_id) {
    logger()->info("[RemoteBridge] get_execution_details_command for run {}", execution_run_id);
    // TRY handles a read error; an empty result afterwards means no such run exists.
    const auto run = TRY(store.db([&](SQLite::Database& db) {
        return repository::automation_execution_repository::get_execution_run_by_id(db, execution_run_id);
    }));
    if (!run) return core::fail(fmt::format("Execution run {} not found", execution_run_id));
    const auto steps = TRY(repository::run_records::list_run_steps(store, execution_run_id));
    json details_of_run = run_summary(*run, name_of(store, run->automation_id));
    // Details add additional_instructions to the run summary, a field that history entries do not
    // have.
    details_of_run["additional_instructions"] = text_or_null(run->additional_instructions);
    json step_list = json::array();
    for (const auto& step : steps) step_list.push_back(step_details(step));
    return json{{"run", std::move(details_of_run)}, {"steps", std::move(step_list)}};
}

std::string stop_remote_task(core::AppHandle& events, const configuration::state::ServiceAccess& store) {
    logger()->info("[RemoteBridge] stop_remote_task");
    // The reply is the same whether or not a run was active.
    stop_current_run(events, store);
    return "Task stopped";
}

}  // namespace engine::remote_bridge
