#pragma once
// The two reference texts that teach the executor model the commands of the
// Office applications it drives through their scripting interface. A text and
// the command language it teaches (action_parsing) must stay in step.

#include <string_view>

namespace engine::app_commands {

extern const std::string_view EXCEL_COMMAND_REFERENCE;
extern const std::string_view WORD_COMMAND_REFERENCE;

}  // namespace engine::app_commands
