#include "window_details_collector/macos/macos_action_detector_engine/role_tests.hpp"

#include <algorithm>
#include <initializer_list>

namespace window_details_collector::macos::macos_action_detector_engine {

namespace {

// Whether any part occurs in the role. The parts all begin with "AX", so a
// part can only start where "AX" does: the role is searched once for that and
// the parts are compared there (a walk tests every element's role several
// times; a search per part was a tenth of an observation).
bool contains_any(std::string_view role, std::initializer_list<std::string_view> parts) {
    constexpr std::string_view prefix = "AX";
    if (!std::all_of(parts.begin(), parts.end(), [&](auto p) { return p.starts_with(prefix); }))
        return std::any_of(parts.begin(), parts.end(), [&](auto p) { return role.find(p) != std::string_view::npos; });
    for (auto at = role.find(prefix); at != std::string_view::npos; at = role.find(prefix, at + 1)) {
        const std::string_view rest = role.substr(at);
        if (std::any_of(parts.begin(), parts.end(), [&](auto p) { return rest.starts_with(p); })) return true;
    }
    return false;
}

}  // namespace

bool is_truly_actionable_element(std::string_view role) {
    return contains_any(role, {"AXButton", "AXMenuItem", "AXMenu", "AXPopUpButton", "AXRadioButton", "AXCheckBox",
                               "AXTextField", "AXTextArea", "AXSlider", "AXScrollBar", "AXComboBox", "AXToolbar",
                               "AXList", "AXPopover", "AXTabGroup", "AXTab", "AXSearchField", "AXLink", "AXWebArea",
                               "AXCell", "AXRow"});
}

bool is_text_bearing_element(std::string_view role) {
    return contains_any(role, {"AXStaticText", "AXText", "AXHeading", "AXLabel", "AXTitle", "AXDescription",
                               "AXParagraph", "AXCaption", "AXCell", "AXColumnHeader", "AXRowHeader", "AXGridCell",
                               "AXListItem", "AXListMarker", "AXDefinition", "AXTerm", "AXBlockquote", "AXCode",
                               "AXPre", "AXStatusBar", "AXProgressIndicator", "AXTimeField", "AXDateField",
                               "AXHelpTag"});
}

bool is_high_value_actionable(std::string_view role) {
    return contains_any(role, {"AXTextArea", "AXTextField", "AXSearchField", "AXComboBox"});
}

bool is_text_entry_role(std::string_view role) { return contains_any(role, {"AXTextField", "AXTextArea"}); }

bool is_priority_container(std::string_view role) {
    return contains_any(role, {"AXWebArea", "AXScrollArea", "AXLayout", "AXGenericContainer"});
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
