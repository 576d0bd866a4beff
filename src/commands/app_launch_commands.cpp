/*
 * Each command reads the `appName` argument, passes it to the matching launcher or diagnostics
 * call, and turns the AutomationResult into a two-key object. The result's flag and message are
 * always answered as a value; these bodies return no failure of their own.
 */
#include "commands/app_launch_commands.hpp"

#include <string>

#include "chrome_automation/app_launcher.hpp"
#include "chrome_automation/diagnostics.hpp"

namespace commands::app_launch_commands {

namespace {

nlohmann::ordered_json answer(const chrome_automation::AutomationResult& result) {
    return {{"success", result.success}, {"message", result.message}};
}

}  // namespace

core::Result<nlohmann::ordered_json> launch_app(const Invocation& call) {
    return answer(chrome_automation::launch_app(call.arg<std::string>("appName")));
}

core::Result<nlohmann::ordered_json> get_app_actionable_elements(const Invocation& call) {
    return answer(chrome_automation::get_app_actionable_elements(call.arg<std::string>("appName")));
}

core::Result<nlohmann::ordered_json> perform_random_app_action(const Invocation& call) {
    return answer(chrome_automation::perform_random_app_action(call.arg<std::string>("appName")));
}

}  // namespace commands::app_launch_commands
