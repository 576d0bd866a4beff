/*
 * Keeps the process-wide store behind a mutex; each caller gets its own shared pointer, so a store
 * replaced mid-call stays alive until that caller finishes.
 */
#include "platform/secrets/secrets.hpp"

#include <mutex>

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

}  // namespace platform::secrets
