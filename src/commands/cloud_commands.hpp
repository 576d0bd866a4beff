#pragma once
// The front end's commands for cloud delegation.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::cloud_commands {

core::Result<nlohmann::ordered_json> set_automation_cloud_id(const Invocation& call);
core::Result<nlohmann::ordered_json> assign_cloud_vm(const Invocation& call);
// The optional run id is accepted and not sent on.
core::Result<nlohmann::ordered_json> get_dcv_connection_url(const Invocation& call);
core::Result<nlohmann::ordered_json> stop_cloud_execution(const Invocation& call);
core::Result<nlohmann::ordered_json> complete_cloud_takeover(const Invocation& call);
core::Result<nlohmann::ordered_json> set_cloud_enabled(const Invocation& call);
core::Result<nlohmann::ordered_json> get_cloud_enabled(const Invocation& call);
core::Result<nlohmann::ordered_json> set_automation_execution_target(const Invocation& call);

}  // namespace commands::cloud_commands
