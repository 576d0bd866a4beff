#pragma once
// The record of one actionable element as the engine numbers it for the model,
// and the pair that carries the live element beside it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/element.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

struct ActionableElement {
    std::string role;  // cleaned AXRole, or "HEADING_MARKER" / "STATIC_TEXT_MARKER"
    std::string subrole;
    std::string title;
    std::string description;
    std::string identifier;
    std::string value;
    std::string help;
    std::string window_title;
    std::string path;  // the reference the model quotes: role ":" name
    std::string group_label;
    std::string context_text;
    std::uint64_t depth = 0;
    bool enabled = false;

    friend bool operator==(const ActionableElement&, const ActionableElement&) = default;
};

inline constexpr const char* heading_marker = "HEADING_MARKER";
inline constexpr const char* static_text_marker = "STATIC_TEXT_MARKER";

struct ElementPair {
    platform::desktop::Element element;
    ActionableElement record;
};

// What a node hands down to its children.
struct ElementContext {
    // The heading, column header or standalone text in effect.
    std::string heading;
    // The texts of the node and its siblings.
    std::vector<std::string> sibling_texts;
};

}  // namespace window_details_collector::macos::macos_action_detector_engine
