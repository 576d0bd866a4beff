#pragma once
// Keeps IS_LOCKED current from the lock layer's events. Start-up registers it
// once; the watch then lives as long as the process.

#include <atomic>

namespace engine::mac_lock_monitor::macos_impl {

// True once registration has been tried (also when it failed).
inline std::atomic<bool> REGISTERED{false};

// Starts the watch at most once per process; without a session bus one warning,
// and IS_LOCKED stays false.
void register_once();

void on_locked();
void on_unlocked();

}  // namespace engine::mac_lock_monitor::macos_impl
