#include "platform/secrets/fake/memory_store.hpp"

namespace platform::secrets {

core::Result<std::optional<std::string>> MemorySecretStore::get(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return core::fail(failure_);
    auto it = secrets_.find(name);
    if (it == secrets_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

core::Result<void> MemorySecretStore::set(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return core::fail(failure_);
    secrets_[name] = value;
    return {};
}

core::Result<void> MemorySecretStore::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!failure_.empty()) return core::fail(failure_);
    secrets_.erase(name);
    return {};
}

void MemorySecretStore::fail_with(std::string error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

}  // namespace platform::secrets
