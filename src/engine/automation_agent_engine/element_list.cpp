#include "engine/automation_agent_engine/element_list.hpp"

#include <fmt/format.h>

#include <set>

#include "core/text_cut.hpp"
#include "core/utf8.hpp"

namespace engine::automation_agent_engine {
namespace {

using core::text_cut::bytes_with_ellipsis;
using core::text_cut::chars_with_ellipsis;
using window_details_collector::macos::macos_action_detector_engine::heading_marker;
using window_details_collector::macos::macos_action_detector_engine::static_text_marker;

constexpr std::size_t kValueBytes = 200;
constexpr std::size_t kCrowdedTextAreaValueBytes = 50;
constexpr std::size_t kTextAreasWithFullValues = 30;
constexpr std::size_t kShownChars = 100;
// Shorter static texts (a number, "OK") are too common to be judged as repeats.
constexpr std::size_t kShortestRedundantText = 4;

std::string shortened(std::string_view text) { return chars_with_ellipsis(text, kShownChars); }

const std::string& first_non_empty(const std::string& a, const std::string& b, const std::string& c) {
    if (!a.empty()) return a;
    if (!b.empty()) return b;
    return c;
}

std::string heading_line(std::string_view heading) { return fmt::format("─── HEADING: {} ───", heading); }

class Builder {
public:
    ElementList take() { return std::move(list_); }

    void add(const ActionableElement& element) {
        if (element.role == heading_marker) return add_heading_marker(element);
        const std::string key =
            fmt::format("{}|{}|{}|{}", element.role, element.value, element.description, element.title);
        if (!repeat_keys_.insert(key).second) {
            ++list_.repeats;
            return;
        }
        if (!element.group_label.empty() && element.group_label != last_group_) {
            if (element.group_label != last_heading_) emit_heading(element.group_label);
            last_group_ = element.group_label;
        }
        std::vector<std::string> parts;
        if (element.role == static_text_marker) {
            const std::string& text = first_non_empty(element.value, element.title, element.description);
            if (restates_previous_label(text)) return;
            if (!text.empty()) parts = {"T:Text", shortened(text)};
        } else {
            add_role_parts(element, parts);
        }
        if (!element.context_text.empty() && element.context_text != element.description &&
            element.context_text != element.title && element.context_text != element.value)
            parts.push_back("C:" + shortened(element.context_text));

        list_.lines.push_back(fmt::format("{}", fmt::join(parts, " | ")));
        previous_label_ = first_non_empty(element.description, element.title, element.value);
        list_.display_map.push_back(list_.cached.size());
        list_.cached.push_back(element);
    }

private:
    void add_heading_marker(const ActionableElement& element) {
        const std::string& text = first_non_empty(element.title, element.description, element.value);
        const std::string heading = text.empty() ? "Unknown Heading" : text;
        if (heading != last_heading_) emit_heading(heading);
    }

    void emit_heading(const std::string& heading) {
        list_.lines.push_back(heading_line(heading));
        last_heading_ = heading;
    }

    bool restates_previous_label(const std::string& text) const {
        return !text.empty() && core::utf8::trim(text).size() >= kShortestRedundantText &&
               previous_label_.find(text) != std::string::npos;
    }

    void add_role_parts(const ActionableElement& element, std::vector<std::string>& parts) {
        std::string_view role = element.role;
        if (role.starts_with("AX")) role.remove_prefix(2);
        parts.push_back(fmt::format("T:{}", role));
        if (element.role == "AXTextArea") ++list_.text_areas;
        if (!element.value.empty()) {
            const bool crowded = element.role == "AXTextArea" && list_.text_areas > kTextAreasWithFullValues;
            parts.push_back("V:" + bytes_with_ellipsis(element.value,
                                                       crowded ? kCrowdedTextAreaValueBytes : kValueBytes));
        }
        if (!element.title.empty()) parts.push_back("L:" + shortened(element.title));
        if (!element.description.empty()) parts.push_back("D:" + shortened(element.description));
    }

    ElementList list_;
    std::set<std::string> repeat_keys_;
    std::string last_heading_;
    std::string last_group_;
    std::string previous_label_;
};

}  // namespace

ElementList build_element_list(const std::vector<ActionableElement>& elements) {
    Builder builder;
    for (const auto& element : elements) builder.add(element);
    return builder.take();
}

bool is_heading_line(std::string_view line) { return line.starts_with(kHeadingPrefix); }

}  // namespace engine::automation_agent_engine
