#pragma once
// Actions that type into the browser rather than into an element they name: a
// search, and a navigation whose address was meant for this program itself.
// Their keys go into the browser's focused element (its address bar, once a
// key has focused it).

#include <string_view>

#include "core/utf8.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::action_parsing {

inline constexpr std::string_view kBrowser = "Google Chrome";

// Whether a navigation in `app_name` goes to the browser: this program shows no pages.
inline bool navigation_goes_to_browser(std::string_view app_name) {
    return core::utf8::to_lower(app_name).find("vestrel") != std::string::npos;
}

// Whether the action types into the browser's focused element.
inline bool types_into_browser(const types::AgentAction& action) {
    switch (action.action_type) {
        case types::ActionType::GoogleSearch: return true;
        case types::ActionType::NavigateURL:
            return action.app_name && navigation_goes_to_browser(*action.app_name);
        default: return false;
    }
}

}  // namespace engine::action_parsing
