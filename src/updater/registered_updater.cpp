#include "updater/registered_updater.hpp"

#include <mutex>

namespace updater {
namespace {

std::mutex registration_mutex;
std::shared_ptr<const Updater> registration;

}  // namespace

core::Result<std::shared_ptr<const Updater>> registered_updater() {
    auto updater = installed_updater();
    if (!updater) return core::fail("No updater is registered");
    TRY_VOID(updater->manifest_url());
    return updater;
}

std::shared_ptr<const Updater> installed_updater() {
    std::lock_guard lock(registration_mutex);
    return registration;
}

void register_updater(std::shared_ptr<const Updater> updater) {
    std::lock_guard lock(registration_mutex);
    registration = std::move(updater);
}

}  // namespace updater
