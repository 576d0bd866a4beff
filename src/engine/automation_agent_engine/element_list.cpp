/*
 * Turns the elements of one observation into the numbered list the model reads. A Builder walks
 * the elements once, in order. It emits a heading line when a heading marker or a new group label
 * appears, drops repeats by a key built from role, value, description and title, and drops static
 * texts that restate the previous element's label. Every element that is kept gets one line, its
 * future index in `cached` appended to display_map, and is then moved into `cached`, so display
 * number N finds its element again. Across elements the Builder carries the last heading, the last
 * group, the previous label and the count of text areas.
 */
#include "engine/automation_agent_engine/element_list.hpp"

#include <fmt/format.h>

#include <unordered_set>

#include "core/text_cut.hpp"
#include "core/utf8.hpp"

namespace engine::automation_agent_engine {
namespace {

using core::text_cut::bytes_with_ellipsis;
using core::text_cut::chars_with_ellipsis;
using window_details_collector::macos::macos_action_detector_engine::heading_marker;
using window_details_collector::macos::macos_action_detector_engine::static_text_marker;

// Byte cap for a shown value; text areas past kTextAreasWithFullValues get
// kCrowdedTextAreaValueBytes instead.
constexpr std::size_t kValueBytes = 200;
constexpr std::size_t kCrowdedTextAreaValueBytes = 50;
constexpr std::size_t kShownChars = 100;
// Shorter static texts (a number, "OK") are too common to be judged as repeats.
constexpr std::size_t kShortestRedundantText = 4;

// Cuts at kShownChars characters, not bytes, with an ellipsis.
std::string shortened(std::string_view text) { return chars_with_ellipsis(text, kShownChars); }

// Returns a reference to one of its arguments, so the result lives only as long as that argument
// does.
const std::string& first_non_empty(const std::string& a, const std::string& b, const std::string& c) {
    if (!a.empty()) return a;
    if (!b.empty()) return b;
    return c;
}

std::string heading_line(std::string_view heading) { return fmt::format("─── HEADING: {} ───", heading); }

// One element line, its parts joined with " | ".
class Line {
public:
    Line& add(std::string_view part) {
        if (!text_.empty()) text_ += " | ";
        text_ += part;
        return *this;
    }
    Line& add(std::string_view tag, std::string_view part) {
        if (!text_.empty()) text_ += " | ";
        text_ += tag;
        text_ += part;
        return *this;
    }
    // Hands the text over by move; a Line is meant to be taken once.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

class Builder {
public:
    explicit Builder(std::size_t elements) {
        list_.lines.reserve(elements);
        list_.cached.reserve(elements);
        list_.display_map.reserve(elements);
        repeat_keys_.reserve(elements);
    }

    ElementList take() { return std::move(list_); }

    // Heading markers skip the repeat check, but a heading equal to the last heading is still not
    // repeated. The repeat check comes before the group heading, so a dropped repeat never emits a
    // heading.
    void add(ActionableElement&& element) {
        if (element.role == heading_marker) return add_heading_marker(element);
        if (!repeat_keys_.insert(repeat_key(element)).second) {
            ++list_.repeats;
            return;
        }
        // Prints a group heading only when the group changes and differs from the last heading.
        // For example, a heading marker "Sign up" followed by elements of group "Sign up" shows a
        // single heading line.
        if (!element.group_label.empty() && element.group_label != last_group_) {
            if (element.group_label != last_heading_) emit_heading(element.group_label);
            last_group_ = element.group_label;
        }
        Line line;
        if (element.role == static_text_marker) {
            const std::string& text = first_non_empty(element.value, element.title, element.description);
            // A restating text is dropped without being counted in `repeats`, and previous_label_
            // stays as it was.
            if (restates_previous_label(text)) return;
            // A static text whose value, title and description are all empty still gets a line and
            // a number, holding at most a C: part.
            if (!text.empty()) line.add("T:Text").add(shortened(text));
        } else {
            add_role_parts(element, line);
        }
        if (!element.context_text.empty() && element.context_text != element.description &&
            element.context_text != element.title && element.context_text != element.value)
            line.add("C:", shortened(element.context_text));

        list_.lines.push_back(line.take());
        // Description comes first here, unlike the static-text lookup, which reads value first.
        previous_label_ = first_non_empty(element.description, element.title, element.value);
        // Pushed before the element, so the entry equals the index the element is about to take in
        // `cached`.
        list_.display_map.push_back(list_.cached.size());
        list_.cached.push_back(std::move(element));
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

    // Compares the trimmed byte length but searches for the untrimmed text. With previous label
    // "Save the document", the text "Save the" is dropped, while "OK" is kept because it is too
    // short.
    bool restates_previous_label(const std::string& text) const {
        return !text.empty() && core::utf8::trim(text).size() >= kShortestRedundantText &&
               previous_label_.find(text) != std::string::npos;
    }

    // The "|" separators keep adjacent fields apart: role AXButton with description "Save" and the
    // other fields empty gives "AXButton||Save|".
    static std::string repeat_key(const ActionableElement& element) {
        std::string key;
        key.reserve(element.role.size() + element.value.size() + element.description.size() +
                    element.title.size() + 3);
        key.append(element.role).append("|").append(element.value).append("|");
        key.append(element.description).append("|").append(element.title);
        return key;
    }

    // "AXButton" is shown as "T:Button". The text area is counted before its value is cut, so with
    // a threshold of 30, the 31st and later text areas get 50-byte values.
    void add_role_parts(const ActionableElement& element, Line& line) {
        std::string_view role = element.role;
        if (role.starts_with("AX")) role.remove_prefix(2);
        line.add("T:", role);
        if (element.role == "AXTextArea") ++list_.text_areas;
        if (!element.value.empty()) {
            const bool crowded = element.role == "AXTextArea" && list_.text_areas > kTextAreasWithFullValues;
            line.add("V:", bytes_with_ellipsis(element.value, crowded ? kCrowdedTextAreaValueBytes : kValueBytes));
        }
        if (!element.title.empty()) line.add("L:", shortened(element.title));
        if (!element.description.empty()) line.add("D:", shortened(element.description));
    }

    ElementList list_;
    std::unordered_set<std::string> repeat_keys_;
    std::string last_heading_;
    std::string last_group_;
    std::string previous_label_;
};

}  // namespace

// Each element is moved in turn; the elements that are listed end up in `cached`, and dropped ones
// are discarded with `elements`.
ElementList build_element_list(std::vector<ActionableElement> elements) {
    Builder builder(elements.size());
    for (auto& element : elements) builder.add(std::move(element));
    return builder.take();
}

// The prefix has no trailing space, so any line starting "─── HEADING:" counts as a heading.
bool is_heading_line(std::string_view line) { return line.starts_with(kHeadingPrefix); }

}  // namespace engine::automation_agent_engine
