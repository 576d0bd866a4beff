#pragma once
// Queues work for the GTK main loop (the UI thread) from any thread.

#include "platform/shell/shell.hpp"

namespace platform::shell {

void queue_on_ui(Task task);

}  // namespace platform::shell
