#pragma once
// Which command reference the session's system prompt carries for the front
// application: the spreadsheet's for a name containing "excel", the word
// processor's for the word processor itself.

#include <optional>
#include <string>
#include <string_view>

namespace engine::app_commands {

std::optional<std::string> get_app_specific_commands(std::string_view app_name);
bool has_app_specific_commands(std::string_view app_name);

}  // namespace engine::app_commands
