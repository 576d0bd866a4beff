#include "chrome_automation/app_launcher.hpp"

#include "platform/script/script.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace chrome_automation {

AutomationResult launch_app(std::string_view name) {
    auto launched = window_details_collector::macos::macos_acting_engine::launch_application(name);
    return {launched.success, std::move(launched.message)};
}

core::Result<std::string> execute_applescript(std::string_view script) {
    return platform::script::current().run(script, {});
}

}  // namespace chrome_automation
