/*
 * An in-memory secret map behind one mutex whose calls can be made to fail or to wait before
 * answering, so tests can imitate a keyring that errs or stalls.
 */
#include "platform/secrets/fake/memory_store.hpp"

#include <thread>

namespace platform::secrets {

// The delay is read under the lock but slept without it, so fail_with and answer_after stay
// callable during a wait and concurrent calls wait side by side; the returned lock then guards the
// map for the rest of the call.
std::unique_lock<std::mutex> MemorySecretStore::begin_call() {
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(mutex_);
        delay = delay_;
    }
    std::this_thread::sleep_for(delay);
    return std::unique_lock(mutex_);
}

core::Result<std::optional<std::string>> MemorySecretStore::get(const std::string& name) {
    auto lock = begin_call();
    if (!failure_.empty()) return core::fail(failure_);
    auto it = secrets_.find(name);
    if (it == secrets_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

core::Result<void> MemorySecretStore::set(const std::string& name, const std::string& value) {
    auto lock = begin_call();
    if (!failure_.empty()) return core::fail(failure_);
    secrets_[name] = value;
    return {};
}

core::Result<void> MemorySecretStore::remove(const std::string& name) {
    auto lock = begin_call();
    if (!failure_.empty()) return core::fail(failure_);
    secrets_.erase(name);
    return {};
}

void MemorySecretStore::fail_with(std::string error) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(error);
}

void MemorySecretStore::answer_after(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

}  // namespace platform::secrets
