#include "platform/secrets/secrets.hpp"

#include <mutex>

#include "core/log.hpp"
#include "platform/secrets/secret_service/secret_service_store.hpp"

namespace platform::secrets {
namespace {
std::mutex store_mutex;
std::shared_ptr<SecretStore> current_store;
}  // namespace

std::shared_ptr<SecretStore> active_store() {
    std::lock_guard lock(store_mutex);
    return current_store;
}

void set_active_store(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(store_mutex);
    current_store = std::move(store);
}

void init_secret_store() {
    static auto log = core::logger_for("Vestrel::platform::secrets");
    auto service = connect_secret_service();
    if (service) {
        log->info("Credentials are kept in the desktop's secret service");
    } else {
        log->warn("No secret service answers; credentials are kept in the settings table of the private database");
    }
    set_active_store(std::move(service));
}

}  // namespace platform::secrets
