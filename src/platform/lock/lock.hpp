#pragma once
// The lock layer: tells when the user's screen locks and unlocks. The session's
// screen savers announce it with ActiveChanged(b) on the session bus
// ("org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"), and the login
// manager's session keeps LockedHint on the system bus. A signal counts only
// when it comes from the connection that owns the announcing name.
//
//   auto watch = TRY(platform::lock::watch_screen_lock({.locked = on_locked, .unlocked = on_unlocked}));
//   // keep `watch` alive as long as the callbacks should come

#include <functional>
#include <memory>

#include "core/result.hpp"

namespace platform::lock {

// Called on the watch's own thread.
struct LockEvents {
    std::function<void()> locked;
    std::function<void()> unlocked;
};

class LockWatch {
public:
    virtual ~LockWatch() = default;
};

// Follows the session bus (and the system bus when it answers) on a thread of
// its own. Fails when there is no session bus to connect to.
core::Result<std::unique_ptr<LockWatch>> watch_screen_lock(LockEvents events);

}  // namespace platform::lock
