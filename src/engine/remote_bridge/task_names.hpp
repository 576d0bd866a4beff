#pragma once
// Names given to automations made from a remote task's text.

#include <string>
#include <string_view>

namespace engine::remote_bridge {

// The whole text up to 50 bytes; else its first 47 bytes, cut back to a
// character boundary, and "...".
std::string task_name(std::string_view description);

// The first five white-space-separated words joined by single blanks.
std::string first_words(std::string_view description);

}  // namespace engine::remote_bridge
