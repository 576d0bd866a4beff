#pragma once
// A simulated desktop fixture for benchmarks: one application "Gen" (pid 77) in
// front, whose window holds about the given number of elements.

#include <nlohmann/json.hpp>
#include <string>

namespace bench_fixture {

// A window of sections, each a heading, a paragraph and a form row of a label,
// a text field, a check box and a button: 8 elements per section, the groups
// included.
inline std::string generated_tree(int elements) {
    nlohmann::json sections = nlohmann::json::array();
    for (int i = 0; elements > 1; ++i) {
        std::string n = std::to_string(i);
        sections.push_back({{"role", "AXGroup"},
                            {"children",
                             {{{"role", "AXHeading"}, {"title", "Section " + n}},
                              {{"role", "AXStaticText"}, {"value", "Paragraph text of section " + n}},
                              {{"role", "AXGroup"},
                               {"children",
                                {{{"role", "AXStaticText"}, {"value", "Label " + n}},
                                 {{"role", "AXTextField"}, {"value", "field " + n}},
                                 {{"role", "AXCheckBox"}, {"value", i % 2}},
                                 {{"role", "AXButton"}, {"title", "Save " + n}}}}}}}});
        elements -= 8;
    }
    nlohmann::json window = {{"role", "AXWindow"}, {"title", "Generated"}, {"children", sections}};
    nlohmann::json fixture = {{"front", "Gen"},
                              {"applications", {{{"name", "Gen"}, {"pid", 77}, {"windows", {window}}}}}};
    return fixture.dump();
}

}  // namespace bench_fixture
