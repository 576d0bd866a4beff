#pragma once
// The names users and the model give applications ("chrome", "vs code") and what
// the desktop knows them by: the application to launch and its process. A name
// is matched lower-cased and whole; a name outside the table (or a column left
// empty for it) stands for itself, in its own case.

#include <string>
#include <string_view>

namespace window_details_collector::macos::macos_acting_engine {

// The application to launch ("vs code" -> "Visual Studio Code").
std::string application_name_for(std::string_view name);

// The process of the application ("vs code" -> "Code").
std::string get_macos_process_name(std::string_view app_name);

}  // namespace window_details_collector::macos::macos_acting_engine
