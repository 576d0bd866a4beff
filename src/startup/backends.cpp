/*
 * Chooses the desktop and secret-store backends at start-up. desktop_from_environment builds a
 * simulated desktop, from the fixture file named by VESTREL_SIM_DESKTOP when that loads, else an
 * empty one; install_desktop_from_environment keeps one such desktop for the whole process and
 * makes it current. init_secret_store connects to the desktop's secret service and installs
 * whatever that yields as the active store.
 */
#include "startup/backends.hpp"

#include <cstdlib>

#include "core/log.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "platform/secrets/secret_service/secret_service_store.hpp"
#include "platform/secrets/secrets.hpp"

namespace startup {

std::unique_ptr<platform::desktop::Desktop> desktop_from_environment() {
    auto log = core::logger_for("Vestrel::platform::desktop");
    const char* fixture = std::getenv("VESTREL_SIM_DESKTOP");
    // An unset variable and an empty one are treated alike; only a failed load is logged.
    if (fixture && *fixture) {
        auto loaded = platform::desktop::SimulatedDesktop::from_file(fixture);
        if (loaded) {
            log->info("Simulated desktop loaded from {}", fixture);
            return std::move(*loaded);
        }
        log->error("Cannot load the simulated desktop {}: {}; using an empty desktop", fixture, loaded.error());
    }
    return std::make_unique<platform::desktop::SimulatedDesktop>();
}

void install_desktop_from_environment() {
    // The function-local static is built on the first call only, so later calls make the same
    // desktop current again.
    static const std::unique_ptr<platform::desktop::Desktop> desktop = desktop_from_environment();
    platform::desktop::set_current(desktop.get());
}

void init_secret_store() {
    static auto log = core::logger_for("Vestrel::platform::secrets");
    auto service = platform::secrets::connect_secret_service();
    if (service) {
        log->info("Credentials are kept in the desktop's secret service");
    } else {
        log->warn("No secret service answers; credentials are kept in the settings table of the private database");
    }
    // The result is passed on whether or not a service answered; the branch above only chooses the
    // log line.
    platform::secrets::set_active_store(std::move(service));
}

}  // namespace startup
