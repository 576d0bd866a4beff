/*
 * Turns one paired client's command into its answer event, dispatching on the exact command type.
 * Payload fields are read defensively: a missing, mistyped or out-of-range field falls back to a
 * default instead of failing. Store failures still produce the usual answer event, with an empty
 * list and an error text. Starting a task first takes the single run slot; only a lease holder
 * reaches start_task_run. Stopping also informs the local app and every client.
 */
#include "engine/remote_bridge/bridge_commands.hpp"

#include <limits>

#include "core/debug_text.hpp"
#include "core/text_cut.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/remote_bridge/module_log.hpp"
#include "engine/remote_bridge/summaries.hpp"

namespace engine::remote_bridge {
namespace {

namespace engine_run = automation_agent_engine;
using nlohmann::json;

// Used when `limit` is missing or not an integer that fits 64 signed bits.
constexpr std::int32_t kDefaultHistoryLimit = 20;
constexpr std::string_view kNoTaskText = "No task description or automation ID provided";

// Null for a non-object payload or a missing key, so callers need only one null check.
const json* member(const json& payload, const char* key) {
    if (!payload.is_object()) return nullptr;
    auto found = payload.find(key);
    return found == payload.end() ? nullptr : &*found;
}

// Accepts JSON integers only. An unsigned value above the int64 maximum, e.g. 9223372036854775808,
// gives none, as do floats, strings and null.
std::optional<std::int64_t> signed_integer(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

BridgeEvent status_update() {
    const bool running = engine_run::is_running();
    return BridgeEvent::make("status_update",
                             {{"is_running", running}, {"status_message", running ? "Automation is running" : "Idle"}});
}

// A failed read still answers with "history_list", carrying an empty array plus the error, so the
// client always gets the event type it asked for.
BridgeEvent history_list(const BridgeApp& app, const json& payload) {
    auto history = run_history(app.store, read_history_limit(payload));
    if (history) return BridgeEvent::make("history_list", {{"history", std::move(*history)}});
    logger()->error("[RemoteBridge] Failed to get history: {}", history.error());
    return BridgeEvent::make("history_list", {{"history", json::array()}, {"error", history.error()}});
}

// Each stored automation is reduced to its summary form; a store error gives an empty list plus
// the error text.
BridgeEvent automations_list(const BridgeApp& app) {
    auto automations = all_automations(app.store);
    if (!automations) {
        logger()->error("[RemoteBridge] Failed to list automations: {}", automations.error());
        return BridgeEvent::make("automations_list", {{"automations", json::array()}, {"error", automations.error()}});
    }
    json list = json::array();
    for (const auto& automation : *automations) list.push_back(automation_summary(automation));
    return BridgeEvent::make("automations_list", {{"automations", std::move(list)}});
}

// Checks input, then the run slot, then starts. A failure at either check answers "task_failed"
// and starts nothing.
BridgeEvent execute_task(const BridgeApp& app, const BridgeState& state, const json& payload) {
    TaskStart start = read_execute_task(payload);
    // Rejected before the run slot is touched, so an empty request never blocks or fails on a
    // running task.
    if (start.description.empty() && !start.automation_id)
        return BridgeEvent::make("task_failed", {{"error", kNoTaskText}});
    logger()->info("[RemoteBridge] Executing task: {} (automation_id: {}, agent_mode: {})",
                   core::debug_text::quoted(core::text_cut::echo(start.description)),
                   start.automation_id ? std::to_string(*start.automation_id) : std::string("none"),
                   start.agent_mode);
    // One run at a time: while another holds the slot nothing is stored or started.
    auto lease = engine_run::RUN_SLOT().take();
    if (!lease) {
        json failed = {{"error", lease.error()}, {"status_message", "Task failed: " + lease.error()}};
        // The id is echoed back when given, so the client can tell which automation failed.
        if (start.automation_id) failed["automation_id"] = *start.automation_id;
        return BridgeEvent::make("task_failed", std::move(failed));
    }
    // Built before `start` is moved into start_task_run, because the answer reads its fields.
    json answer = start.automation_id ? json{{"automation_id", *start.automation_id},
                                             {"task_description", start.description},
                                             {"status_message", "Starting automation..."}}
                                      : json{{"task_description", start.description},
                                             {"status_message", "Creating task..."}};
    // The lease moves with the run, so the slot stays held for as long as that run holds it.
    start_task_run(app, state, std::move(*lease), std::move(start));
    return BridgeEvent::make("task_started", std::move(answer));
}

BridgeEvent stop_task(const BridgeApp& app, const BridgeState& state) {
    logger()->info("[RemoteBridge] Stopping current task");
    // Stops the run, then tells the local UI through "playback_status", then every client by
    // broadcast; the returned event goes to the requester only, with its own status text.
    stop_current_run(app.events, app.store);
    app.events.emit("playback_status",
                    {{"isPlaying", false}, {"progress", 0.0}, {"statusMessage", "Automation stopped (from web)"}});
    state.broadcast_event(BridgeEvent::make("task_stopped", {{"status_message", "Task stopped by remote command"}}));
    return BridgeEvent::make("task_stopped", {{"status_message", "Task stopped"}});
}

}  // namespace

TaskStart read_execute_task(const json& payload) {
    TaskStart start;
    if (const json* description = member(payload, "task_description"); description && description->is_string())
        start.description = description->get<std::string>();
    start.automation_id = signed_integer(member(payload, "automation_id"));
    const json* agent_mode = member(payload, "agent_mode");
    // True only for a JSON boolean true; the string "true" or the number 1 give false.
    start.agent_mode = agent_mode && agent_mode->is_boolean() && agent_mode->get<bool>();
    return start;
}

std::int32_t read_history_limit(const json& payload) {
    const auto limit = signed_integer(member(payload, "limit")).value_or(kDefaultHistoryLimit);
    // Keeps the low 32 bits as a signed count. For example, -1 stays -1, 4294967301 becomes 5,
    // 2147483648 becomes -2147483648 (negative), and a missing limit gives 20.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(limit)));
}

// Exact, case-sensitive match on the type; "auth" and anything else not listed is logged as
// unknown and gets no answer.
std::optional<BridgeEvent> handle_command(const BridgeCommand& command, const BridgeApp& app,
                                          const BridgeState& state) {
    const json& payload = command.payload;
    if (command.type == "ping") return BridgeEvent::make("pong", json::object());
    if (command.type == "get_status") return status_update();
    if (command.type == "get_history") return history_list(app, payload);
    if (command.type == "list_automations") return automations_list(app);
    if (command.type == "execute_task") return execute_task(app, state, payload);
    if (command.type == "stop_task") return stop_task(app, state);
    logger()->warn("[RemoteBridge] Unknown command type: {}", command.type);
    return std::nullopt;
}

}  // namespace engine::remote_bridge
