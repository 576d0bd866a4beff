// What the model sees of the collected elements: one line per element, cut,
// with repeats and restated static texts dropped.
#include "engine/automation_agent_engine/element_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine::automation_agent_engine;
using window_details_collector::macos::macos_action_detector_engine::heading_marker;
using window_details_collector::macos::macos_action_detector_engine::static_text_marker;

// Builds an ActionableElement with only these six text fields set, in the order role, title,
// value, description, group_label, context_text; every other field keeps its default, and each
// omitted text argument is passed as an empty string.
ActionableElement el(std::string role, std::string title = "", std::string value = "",
                     std::string description = "", std::string group = "", std::string context = "") {
    ActionableElement e;
    e.role = std::move(role);
    e.title = std::move(title);
    e.value = std::move(value);
    e.description = std::move(description);
    e.group_label = std::move(group);
    e.context_text = std::move(context);
    return e;
}

// Concatenates piece times times, so times 0 gives an empty string; with the two-byte "é" the
// result holds twice as many bytes as characters.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Table-driven: each case runs build_element_list on its own elements and compares the whole list
// of lines and the repeats count, labelled by what. The expected lines show the format: the role
// after "T:" loses a leading "AX", then L: title, D: description, V: value, C: context, and
// headings appear as framed lines.
TEST(ElementList, RenderingRules) {
    // Exactly 200 bytes, which the cases below show is the longest value kept whole.
    const std::string ascii_200(200, 'v');
    // 199 ASCII bytes then a 2-byte character: 201 bytes, the cut falls inside it.
    const std::string split_201 = std::string(199, 'v') + "é";
    // 100 characters but 200 bytes: the title limit counts characters, so this passes whole while
    // chars_101 (202 bytes) is cut back to chars_100 followed by "...".
    const std::string chars_100 = repeat("é", 100);  // 200 bytes, 100 characters
    const std::string chars_101 = repeat("é", 101);
    struct Case {
        const char* what;
        std::vector<ActionableElement> elements;
        std::vector<std::string> lines;
        // Only the duplicate-button case sets this to 1; every other case expects no repeats.
        std::size_t repeats = 0;
    };
    // In the context case the text field's context equals its description "Email" and is dropped,
    // while the checkbox's "Remember me" matches no other text and is kept as C:.
    const Case cases[] = {
        {"a button", {el("AXButton", "Save")}, {"T:Button | L:Save"}},
        {"roles without AX stay whole", {el("Custom", "x")}, {"T:Custom | L:x"}},
        {"a repeat is dropped even when its context differs",
         {el("AXButton", "Save", "", "", "", "Toolbar"), el("AXButton", "Save", "", "", "", "Footer")},
         {"T:Button | L:Save | C:Toolbar"},
         1},
        {"two heading markers with the same text give one heading line",
         {el(heading_marker, "Inbox"), el(heading_marker, "Inbox"), el("AXButton", "New")},
         {"─── HEADING: Inbox ───", "T:Button | L:New"}},
        {"an element under the last heading repeats no heading",
         {el(heading_marker, "Inbox"), el("AXButton", "New", "", "", "Inbox"),
          el("AXLink", "Mail", "", "", "Sent")},
         {"─── HEADING: Inbox ───", "T:Button | L:New", "─── HEADING: Sent ───", "T:Link | L:Mail"}},
        {"a heading marker without texts", {el(heading_marker)}, {"─── HEADING: Unknown Heading ───"}},
        {"a static text of 4+ bytes inside the previous label is dropped",
         {el("AXButton", "", "", "Subscribe to news"), el(static_text_marker, "", "news")},
         {"T:Button | D:Subscribe to news"}},
        {"a shorter static text is listed",
         {el("AXButton", "", "", "Subscribe to news"), el(static_text_marker, "", "new")},
         {"T:Button | D:Subscribe to news", "T:Text | new"}},
        {"the context is shown when it differs from the other texts",
         {el("AXTextField", "", "", "Email", "", "Email"), el("AXCheckBox", "", "1", "", "", "Remember me")},
         {"T:TextField | D:Email", "T:CheckBox | V:1 | C:Remember me"}},
        {"a value of 200 bytes is shown whole",
         {el("AXTextField", "", ascii_200)},
         {"T:TextField | V:" + ascii_200}},
        {"a value of 201 bytes is cut on a character boundary",
         {el("AXTextField", "", split_201)},
         {"T:TextField | V:" + std::string(199, 'v') + "..."}},
        {"a title of 100 characters is shown whole",
         {el("AXButton", chars_100)},
         {"T:Button | L:" + chars_100}},
        {"a title of 101 characters keeps 100",
         {el("AXButton", chars_101)},
         {"T:Button | L:" + chars_100 + "..."}},
    };
    // Each case builds its list from scratch, so no case depends on the elements of another.
    for (const auto& c : cases) {
        const auto list = build_element_list(c.elements);
        EXPECT_EQ(list.lines, c.lines) << c.what;
        EXPECT_EQ(list.repeats, c.repeats) << c.what;
    }
}

// Thirty-one text areas, each with a 120-byte value: the first thirty show the whole value and the
// thirty-first is cut to 50 bytes plus "...". For text areas the value comes before the label.
TEST(ElementList, TheThirtyFirstTextAreaShowsFiftyBytes) {
    const std::string value(120, 'x');
    std::vector<ActionableElement> elements;
    for (int i = 1; i <= 31; ++i) elements.push_back(el("AXTextArea", "Note " + std::to_string(i), value));
    const auto list = build_element_list(elements);
    ASSERT_EQ(list.lines.size(), 31u);
    // Index 29 is the thirtieth element, "Note 30", the last one shown whole.
    EXPECT_EQ(list.lines[29], "T:TextArea | V:" + value + " | L:Note 30");
    EXPECT_EQ(list.lines[30], "T:TextArea | V:" + std::string(50, 'x') + "... | L:Note 31");
    // text_areas counts all 31, including the one that was shortened.
    EXPECT_EQ(list.text_areas, 31u);
}

// The second OK is dropped from both lines and cached. The heading gets a line but no cache entry,
// while the static text gets both, so cached holds OK, Hi and Cancel, and display_map is 0, 1, 2.
TEST(ElementList, CacheAndDisplayMapFollowTheElementLines) {
    const auto list =
        build_element_list({el(heading_marker, "Form"), el("AXButton", "OK"), el("AXButton", "OK"),
                            el(static_text_marker, "", "Hi"), el("AXButton", "Cancel")});
    ASSERT_EQ(list.lines, (std::vector<std::string>{"─── HEADING: Form ───", "T:Button | L:OK", "T:Text | Hi",
                                                    "T:Button | L:Cancel"}));
    ASSERT_EQ(list.cached.size(), 3u);
    EXPECT_EQ(list.cached[2].title, "Cancel");
    EXPECT_EQ(list.display_map, (std::vector<std::size_t>{0, 1, 2}));
    // is_heading_line tells the framed heading line apart from element lines.
    EXPECT_TRUE(is_heading_line(list.lines[0]));
    EXPECT_FALSE(is_heading_line(list.lines[1]));
}

}  // namespace
