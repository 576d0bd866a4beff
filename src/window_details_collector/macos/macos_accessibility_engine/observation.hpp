#pragma once
// Accessibility observation of applications: one subscription per process to
// the notifications that the user's (or the agent's) work produces, each turned
// into an action (observer_callback) and handed to the recorder. The desktop
// layer delivers notifications on a thread of its own, so nothing here runs an
// event loop; once subscribed, a process stays observed for the life of the
// program.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/guarded.hpp"
#include "platform/desktop/desktop.hpp"

namespace window_details_collector::macos::macos_accessibility_engine {

// The observer of each observed process.
core::Guarded<std::map<std::int32_t, platform::desktop::ObserverId>>& OBSERVED_PROCESSES();

// Subscribes to the process's notifications unless it is observed already. Text
// that is not a positive process id is logged and ignored.
void observe_by_pid(std::string_view pid);
// Whether the process has an observer.
bool is_observed(std::int32_t pid);

// Turns one notification into an action: structural changes, created and
// destroyed elements, help tags, secure fields, the agent's own window and
// values that are not text (numbers, flags, elements) are passed over.
void observer_callback(platform::desktop::Desktop& desktop, const platform::desktop::Element& element,
                       const std::string& notification);

}  // namespace window_details_collector::macos::macos_accessibility_engine
