#include "startup/stop_request_listener.hpp"

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/time.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"

namespace startup {

void listen_for_stop_requests(const std::shared_ptr<core::AppHandle>& handle) {
    // The listener lives inside the handle; a weak reference avoids a cycle.
    std::weak_ptr<core::AppHandle> weak = handle;
    handle->listen("stop_automation_request", [weak](const nlohmann::json& payload) {
        static auto log = core::logger_for("Vestrel::startup");
        log->info("Received stop_automation_request event");
        bool empty =
            payload.is_null() || (payload.is_string() && payload.get_ref<const std::string&>().empty());
        if (!empty)
            log->info("Stop automation request payload: {}",
                      payload.is_string() ? payload.get<std::string>() : payload.dump());
        auto stopped = engine::automation_agent_engine::stop_execution();
        if (!stopped) {
            log->error("Failed to stop automation: {}", stopped.error());
            return;
        }
        log->info("Automation stop request processed successfully");
        if (auto target = weak.lock())
            target->emit("automation_stopped", nlohmann::json{{"timestamp", core::time::now_rfc3339_utc()}});
    });
}

}  // namespace startup
