#pragma once
// The one text for a step whose work this build does not do yet.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace engine::automation_agent_engine {

// "{what} is not available yet".
inline std::string not_available_yet(std::string_view what) {
    return fmt::format("{} is not available yet", what);
}

}  // namespace engine::automation_agent_engine
