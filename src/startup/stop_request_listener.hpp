#pragma once
// Application-wide "stop_automation_request": stops the engine and answers
// "automation_stopped" with the UTC time of the stop.

#include <memory>

#include "core/events.hpp"

namespace startup {

// Registers the listener for the life of `handle`.
void listen_for_stop_requests(const std::shared_ptr<core::AppHandle>& handle);

}  // namespace startup
