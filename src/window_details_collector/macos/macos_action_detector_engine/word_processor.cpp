#include "window_details_collector/macos/macos_action_detector_engine/word_processor.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

bool is_word_processor(std::string_view app_name) {
    return app_name.find("Microsoft Word") != std::string_view::npos || app_name == "Word";
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
