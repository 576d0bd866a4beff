#include "window_details_collector/macos/macos_accessibility_engine/monitoring.hpp"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/front_window.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/module_log.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/observation.hpp"

namespace window_details_collector::macos::macos_accessibility_engine {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSwitchPoll{200};
constexpr milliseconds kEventTurn{1000};
constexpr milliseconds kEventPause{50};
constexpr int kTurnsPerCheck = 10;

// The threads live until static destruction stops and joins them. What they use
// (clock, desktop, logger) is created before them, so it is destroyed after.
struct MonitorThreads {
    std::mutex mutex;
    std::jthread switch_monitor;
    std::jthread event_loop;
};

MonitorThreads& threads() {
    (void)core::clock();
    (void)platform::desktop::current();
    (void)logger();
    static MonitorThreads value;
    return value;
}

}  // namespace

void run_app_switch_monitor(std::int32_t own_pid, core::Clock& clock, std::stop_token stop) {
    logger()->info("🔄 Starting app switching monitor thread");
    std::uint64_t last_pid = 0;
    do {
        if (auto front = safe_get_active_window(platform::desktop::current());
            front && front->process_id != last_pid) {
            if (front->process_id == static_cast<std::uint64_t>(own_pid)) {
                logger()->info("🔀 APP SWITCH: Vestrel focused — skipping self-observation");
            } else {
                logger()->info("🔀 APP SWITCH: Now active: {} (PID: {})", front->app_name, front->process_id);
                observe_by_pid(std::to_string(front->process_id));
            }
            last_pid = front->process_id;
        }
    } while (clock.sleep_for(kSwitchPoll, stop));
}

void run_accessibility_event_loop(core::Clock& clock, std::stop_token stop) {
    logger()->info("🔄 Starting accessibility event processing thread");
    std::string last_app;
    int turns = 0;
    // A turn waits for notifications only once this thread observes an
    // application; until then it ends at once, so the front application is
    // looked at about every half second.
    bool observing = false;
    while (!observing || clock.sleep_for(kEventTurn, stop)) {
        if (++turns >= kTurnsPerCheck) {
            if (auto front = safe_get_active_window(platform::desktop::current());
                front && front->app_name != last_app) {
                logger()->info("🔄 Main thread detected app change to: {} (PID: {})", front->app_name,
                               front->process_id);
                last_app = front->app_name;
                observe_by_pid(std::to_string(front->process_id));
                observing = observing || is_observed(static_cast<std::int32_t>(front->process_id));
            }
            turns = 0;
        }
        if (!clock.sleep_for(kEventPause, stop)) return;
    }
}

void initialize_continuous_monitoring() {
    auto& all = threads();
    std::lock_guard lock(all.mutex);
    if (all.switch_monitor.joinable()) return;
    const auto front = safe_get_active_window(platform::desktop::current());
    if (!front) {
        logger()->info("Could not get active window for initial monitoring");
        return;
    }
    const auto own_pid = static_cast<std::int32_t>(::getpid());
    logger()->info("🔍 STARTUP: Monitoring initial app: {} (PID: {})", front->app_name, front->process_id);
    if (front->process_id == static_cast<std::uint64_t>(own_pid))
        logger()->info("🔍 STARTUP: Skipping observer for own process (PID: {})", front->process_id);
    else
        observe_by_pid(std::to_string(front->process_id));
    all.switch_monitor = std::jthread(
        [own_pid](std::stop_token stop) { run_app_switch_monitor(own_pid, core::clock(), stop); });
}

void start_accessibility_event_thread() {
    auto& all = threads();
    std::lock_guard lock(all.mutex);
    if (all.event_loop.joinable()) return;
    all.event_loop =
        std::jthread([](std::stop_token stop) { run_accessibility_event_loop(core::clock(), stop); });
}

}  // namespace window_details_collector::macos::macos_accessibility_engine
