/*
 * Tracks failed pairings per address and in total under one mutex. Callers ask refused before
 * testing a code, then report the outcome.
 */
#include "engine/remote_bridge/pairing_guard.hpp"

#include "core/clock.hpp"

namespace engine::remote_bridge {

bool PairingGuard::refused(const std::string& address) {
    const auto now = core::clock().steady_now();
    std::lock_guard lock(mutex_);
    if (now < paused_until_) return true;
    auto found = by_address_.find(address);
    // Below the failure limit an address is not locked, whatever locked_until holds.
    if (found == by_address_.end() || found->second.count < limits_.failures_per_address) return false;
    if (now < found->second.locked_until) return true;
    // The lockout is over: the address starts afresh.
    by_address_.erase(found);
    return false;
}

void PairingGuard::record_failure(const std::string& address) {
    const auto now = core::clock().steady_now();
    std::lock_guard lock(mutex_);
    auto& failures = by_address_[address];
    if (++failures.count >= limits_.failures_per_address) failures.locked_until = now + limits_.address_lockout;
    // Neither record_success nor an ending lockout resets this total; it resets to zero only when
    // it reaches failures_in_all.
    if (++failures_since_pause_ >= limits_.failures_in_all) {
        failures_since_pause_ = 0;
        paused_until_ = now + limits_.pause;
    }
}

void PairingGuard::record_success(const std::string& address) {
    std::lock_guard lock(mutex_);
    by_address_.erase(address);
}

}  // namespace engine::remote_bridge
