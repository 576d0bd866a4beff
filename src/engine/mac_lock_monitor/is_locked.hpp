#pragma once

#include <atomic>

namespace engine::mac_lock_monitor {

// Whether the screen is locked; written by the screen-lock monitor, read without a lock.
inline std::atomic<bool> IS_LOCKED{false};

}  // namespace engine::mac_lock_monitor
