#pragma once
// What the front end asks of cloud work: the delegation switch, the cloud
// columns of an automation, and the calls about a cloud run or the user's
// cloud machine. Calls to the service first find the user's token; without one
// nothing is sent.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "configuration/state.hpp"
#include "core/result.hpp"

namespace engine::cloud_commands {

core::Result<void> set_cloud_enabled(const configuration::state::ServiceAccess& app, bool enabled);

core::Result<void> set_automation_cloud_id(const configuration::state::ServiceAccess& app, std::int64_t automation_id,
                                           std::int64_t cloud_automation_id);

// `target` is "local" or "cloud"; anything else changes nothing.
core::Result<void> set_automation_execution_target(const configuration::state::ServiceAccess& app,
                                                   std::int64_t automation_id, const std::string& target,
                                                   bool save_browser_profile);

// Stops the cloud run and the local run. The local run stops even when the
// cloud stop fails (its error is still the answer): the user asked for a stop.
core::Result<void> stop_cloud_execution(const configuration::state::ServiceAccess& app,
                                        const std::string& proxy_execution_run_id);

core::Result<void> complete_cloud_takeover(const configuration::state::ServiceAccess& app,
                                           const std::string& proxy_execution_run_id);

// {success, vm_ip, hostname, chrome_ready, already_assigned}
core::Result<nlohmann::ordered_json> assign_cloud_vm(const configuration::state::ServiceAccess& app);

// {url, vm_ip, hostname, session_id, expires_in}; the service's own auth token is not passed on.
core::Result<nlohmann::ordered_json> get_dcv_connection_url(const configuration::state::ServiceAccess& app);

}  // namespace engine::cloud_commands
