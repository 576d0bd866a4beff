#include "startup/desktop_steps.hpp"

#include "core/log.hpp"
#include "engine/activity_recording/activity_recording.hpp"
#include "engine/mac_lock_monitor/macos_impl.hpp"
#include "permissions/permissions_engine_macos/permissions_engine_macos.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/monitoring.hpp"

namespace startup {

namespace accessibility = window_details_collector::macos::macos_accessibility_engine;

core::Result<void> start_accessibility_monitoring(SetupContext&) {
    core::logger_for("Vestrel::startup")->info("🚀 Initializing continuous accessibility monitoring");
    accessibility::initialize_continuous_monitoring();
    return {};
}

core::Result<void> give_recorder_the_handle(SetupContext& c) {
    engine::activity_recording::store_recorded_rows_in(c.app_state);
    core::logger_for("Vestrel::startup")->info("✅ App handle set for DB access");
    return {};
}

core::Result<void> start_accessibility_events(SetupContext&) {
    accessibility::start_accessibility_event_thread();
    return {};
}

core::Result<void> init_application_permissions(SetupContext& c) {
    permissions::permissions_engine_macos::init_permissions(*c.app_state);
    return {};
}

core::Result<void> register_lock_monitor(SetupContext&) {
    engine::mac_lock_monitor::macos_impl::register_once();
    return {};
}

}  // namespace startup
