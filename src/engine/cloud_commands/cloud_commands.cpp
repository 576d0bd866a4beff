/*
 * Carries out the front end's cloud requests. Local switches and automation columns are written
 * through the settings and repository layers. Run and machine calls first fetch the user's token
 * with get_jwt, then make one cloud_client call. Every failure comes back as a Result, and store
 * errors are wrapped in a message naming what failed. Machine and connection answers are reshaped
 * into ordered JSON objects whose keys are written whether or not the service sent the value.
 */
#include "engine/cloud_commands/cloud_commands.hpp"

#include <fmt/format.h>

#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/cloud_client/cloud_client.hpp"
#include "engine/cloud_commands/cloud_token.hpp"
#include "engine/cloud_commands/module_log.hpp"
#include "entity/json_fields.hpp"
#include "repository/cloud_repository.hpp"
#include "settings/access.hpp"

namespace engine::cloud_commands {
namespace {

using entity::json_fields::nullable;
using nlohmann::ordered_json;

}  // namespace

// The text "false" saved here is in read_cloud_enabled's off list, so switching off takes effect
// on the next prompt it shapes. Both values are stored lowercase, which that exact comparison
// needs.
core::Result<void> set_cloud_enabled(const configuration::state::ServiceAccess& app, bool enabled) {
    if (auto saved = settings::access::write_setting(app, "cloud_enabled", enabled ? "true" : "false"); !saved)
        return core::fail(fmt::format("Failed to save cloud_enabled: {}", saved.error()));
    return {};
}

core::Result<void> set_automation_cloud_id(const configuration::state::ServiceAccess& app, std::int64_t automation_id,
                                           std::int64_t cloud_automation_id) {
    // The write runs inside db_mut, and a repository error comes back wrapped with the column's
    // name.
    auto updated = app.db_mut([&](SQLite::Database& db) {
        return repository::cloud_repository::set_cloud_automation_id(db, automation_id, cloud_automation_id);
    });
    if (!updated) return core::fail(fmt::format("Failed to set cloud_automation_id: {}", updated.error()));
    return {};
}

core::Result<void> set_automation_execution_target(const configuration::state::ServiceAccess& app,
                                                   std::int64_t automation_id, const std::string& target,
                                                   bool save_browser_profile) {
    // The target is checked before the database is touched, so "Cloud" fails with "Invalid
    // execution_target: Cloud" and nothing is written.
    if (target != "local" && target != "cloud") return core::fail(fmt::format("Invalid execution_target: {}", target));
    auto updated = app.db_mut([&](SQLite::Database& db) {
        return repository::cloud_repository::set_execution_target(db, automation_id, target, save_browser_profile);
    });
    if (!updated) return core::fail(fmt::format("Failed to update execution target: {}", updated.error()));
    return {};
}

core::Result<void> stop_cloud_execution(const configuration::state::ServiceAccess& app,
                                        const std::string& proxy_execution_run_id) {
    auto token = get_jwt(app);
    // Without a token, the cloud call is skipped and the token error becomes this result, so it
    // still reaches the log and the return below.
    auto stopped = token ? cloud_client::stop_execution(*token, proxy_execution_run_id)
                         : core::Result<void>(core::fail(token.error()));
    (void)automation_agent_engine::stop_execution();
    if (!stopped) {
        logger()->error("[CloudCommands] stop_cloud_execution failed: {}", stopped.error());
        return stopped;
    }
    return {};
}

core::Result<void> complete_cloud_takeover(const configuration::state::ServiceAccess& app,
                                           const std::string& proxy_execution_run_id) {
    // Without a token, nothing is sent and the sign-in error is the answer.
    const auto token = TRY(get_jwt(app));
    return cloud_client::notify_takeover_complete(token, proxy_execution_run_id);
}

core::Result<ordered_json> assign_cloud_vm(const configuration::state::ServiceAccess& app) {
    const auto token = TRY(get_jwt(app));
    const auto vm = TRY(cloud_client::assign_vm(token));
    // Each key is always present, its value taken through nullable, so the front end gets a fixed
    // shape.
    return ordered_json{{"success", vm.success},
                        {"vm_ip", nullable<ordered_json>(vm.vm_ip)},
                        {"hostname", nullable<ordered_json>(vm.hostname)},
                        {"chrome_ready", nullable<ordered_json>(vm.chrome_ready)},
                        {"already_assigned", nullable<ordered_json>(vm.already_assigned)}};
}

core::Result<ordered_json> get_dcv_connection_url(const configuration::state::ServiceAccess& app) {
    const auto token = TRY(get_jwt(app));
    // The answer's auth_token is read but not copied into the object below.
    const auto connection = TRY(cloud_client::get_dcv_connection_url(token));
    return ordered_json{{"url", nullable<ordered_json>(connection.url)},
                        {"vm_ip", nullable<ordered_json>(connection.vm_ip)},
                        {"hostname", nullable<ordered_json>(connection.hostname)},
                        {"session_id", nullable<ordered_json>(connection.session_id)},
                        {"expires_in", nullable<ordered_json>(connection.expires_in)}};
}

}  // namespace engine::cloud_commands
