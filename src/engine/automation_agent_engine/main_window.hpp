#pragma once
// The application's own window `main`, raised when a run needs the user.

#include <string>

namespace engine::automation_agent_engine {

inline constexpr const char* kMainWindowLabel = "main";

// Shows, then focuses the window on the shell's UI thread and logs
// `raised_line` there; failures of either are ignored, and without a shell or
// a window nothing happens. Returns at once.
void bring_main_window_to_front(std::string raised_line);

}  // namespace engine::automation_agent_engine
