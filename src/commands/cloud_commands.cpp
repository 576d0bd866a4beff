/*
 * Bodies of the cloud delegation commands. Each decodes its camelCase arguments and calls the
 * matching engine function with the application. Engine calls that report only success or failure
 * go through nothing, which gives a null answer or their error text. assign_cloud_vm and
 * get_dcv_connection_url answer the engine's JSON directly, and get_cloud_enabled wraps the flag
 * it reads.
 */
#include "commands/cloud_commands.hpp"

#include "engine/cloud_commands/cloud_commands.hpp"
#include "engine/cloud_commands/cloud_policy.hpp"

namespace commands::cloud_commands {
namespace {

namespace cloud = engine::cloud_commands;
using nlohmann::ordered_json;

core::Result<ordered_json> nothing(core::Result<void> done) {
    // The Result<void> carries no value; only its error text is passed on.
    if (!done) return core::fail(std::move(done).error());
    return nullptr;
}

}  // namespace

core::Result<ordered_json> set_automation_cloud_id(const Invocation& call) {
    return nothing(cloud::set_automation_cloud_id(call.app(), call.arg<std::int64_t>("automationId"),
                                                  call.arg<std::int64_t>("cloudAutomationId")));
}

core::Result<ordered_json> assign_cloud_vm(const Invocation& call) { return cloud::assign_cloud_vm(call.app()); }

core::Result<ordered_json> get_dcv_connection_url(const Invocation& call) {
    return cloud::get_dcv_connection_url(call.app());
}

core::Result<ordered_json> stop_cloud_execution(const Invocation& call) {
    return nothing(cloud::stop_cloud_execution(call.app(), call.arg<std::string>("proxyExecutionRunId")));
}

core::Result<ordered_json> complete_cloud_takeover(const Invocation& call) {
    return nothing(cloud::complete_cloud_takeover(call.app(), call.arg<std::string>("proxyExecutionRunId")));
}

core::Result<ordered_json> set_cloud_enabled(const Invocation& call) {
    return nothing(cloud::set_cloud_enabled(call.app(), call.arg<bool>("enabled")));
}

core::Result<ordered_json> get_cloud_enabled(const Invocation& call) {
    return ordered_json(cloud::read_cloud_enabled(call.app()));
}

core::Result<ordered_json> set_automation_execution_target(const Invocation& call) {
    // All three arguments go to the engine in one call: the automation id, the target text and
    // whether to keep the browser profile.
    return nothing(cloud::set_automation_execution_target(call.app(), call.arg<std::int64_t>("automationId"),
                                                          call.arg<std::string>("executionTarget"),
                                                          call.arg<bool>("saveBrowserProfile")));
}

}  // namespace commands::cloud_commands
