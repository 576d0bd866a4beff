/*
 * Registers the lock layer's screen-lock callbacks once per process, mirrors each event into
 * IS_LOCKED and logs every change.
 */
#include "engine/mac_lock_monitor/macos_impl.hpp"

#include <memory>

#include "core/log.hpp"
#include "engine/mac_lock_monitor/is_locked.hpp"
#include "platform/lock/lock.hpp"

namespace engine::mac_lock_monitor::macos_impl {
namespace {

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::mac_lock_monitor");
    return log;
}

}  // namespace

void register_once() {
    bool expected = false;
    // compare_exchange_strong lets exactly one caller move REGISTERED from false to true. Every
    // later caller returns at once, even after a failed watch, so registration is never retried.
    if (!REGISTERED.compare_exchange_strong(expected, true)) return;
    auto watch = platform::lock::watch_screen_lock({.locked = on_locked, .unlocked = on_unlocked});
    if (!watch) {
        logger()->warn("[mac_lock_monitor] {} — lock pause disabled", watch.error());
        return;
    }
    // Kept for the life of the process, like the observers it stands for.
    static std::unique_ptr<platform::lock::LockWatch> kept = std::move(*watch);
    logger()->info("[mac_lock_monitor] registered lock/unlock observers");
}

void on_locked() {
    // The callbacks only store the flag and log; readers see the new value through the atomic.
    IS_LOCKED.store(true);
    logger()->info("[mac_lock_monitor] screen locked");
}

void on_unlocked() {
    IS_LOCKED.store(false);
    logger()->info("[mac_lock_monitor] screen unlocked");
}

}  // namespace engine::mac_lock_monitor::macos_impl
