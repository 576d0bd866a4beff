#include "engine/app_commands/app_commands.hpp"

#include "core/utf8.hpp"
#include "engine/app_commands/command_references.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/word_processor.hpp"

namespace engine::app_commands {

std::optional<std::string> get_app_specific_commands(std::string_view app_name) {
    if (core::utf8::to_lower(app_name).find("excel") != std::string::npos)
        return std::string(EXCEL_COMMAND_REFERENCE);
    // By the application's name only: "1Password" or a "Wordle" clone is no word processor.
    if (window_details_collector::macos::macos_action_detector_engine::is_word_processor(app_name))
        return std::string(WORD_COMMAND_REFERENCE);
    return std::nullopt;
}

bool has_app_specific_commands(std::string_view app_name) {
    return get_app_specific_commands(app_name).has_value();
}

}  // namespace engine::app_commands
