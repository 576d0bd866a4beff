#pragma once
// The element list the model sees: one line per collected element, such as
// "T:Button | L:Save | D:Save the document", with heading lines
// ("─── HEADING: Sign up ───") between groups. Repeats and static texts that only
// restate the previous element's label are dropped; values, titles and the other
// texts are cut so that no single element floods the prompt.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/automation_agent_engine/run_state.hpp"

namespace engine::automation_agent_engine {

inline constexpr std::string_view kHeadingPrefix = "─── HEADING:";
// The first text areas keep longer values; those after them are cut shorter.
inline constexpr std::size_t kTextAreasWithFullValues = 30;

struct ElementList {
    // Element lines and heading lines in display order.
    std::vector<std::string> lines;
    // The element behind each element line, in order (heading lines have none).
    std::vector<ActionableElement> cached;
    // Entry k: the index in `cached` of display number k + 1.
    std::vector<std::size_t> display_map;
    // Elements with the role AXTextArea that were listed.
    std::size_t text_areas = 0;
    // Elements dropped as repeats of an earlier one.
    std::size_t repeats = 0;
};

// Takes the elements over: those listed move into `cached`.
ElementList build_element_list(std::vector<ActionableElement> elements);

// Whether an element-list line is a heading line (which carries no number).
bool is_heading_line(std::string_view line);

}  // namespace engine::automation_agent_engine
