// Attribute text rules, role tests, reference texts and the element builder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installed_desktop.hpp"
#include "support/scoped_desktop.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/attribute_text.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/element_builder.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/role_tests.hpp"
#include "window_details_collector/macos/pid_text.hpp"

namespace detector = window_details_collector::macos::macos_action_detector_engine;
namespace pd = platform::desktop;
using test_support::ScopedDesktop;
using nlohmann::json;

// Each input is an attribute in quoted form. Outer quotes are removed and surrounding whitespace,
// including a no-break and an ideographic space, is trimmed. A doubled outer quote collapses and
// inner quotes survive. Only the exact word null becomes empty; "nullable" is kept.
TEST(AttributeText, Cleaning) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c : std::vector<Case>{
             {"\"null\"", ""},
             {"\"  Save \"", "Save"},
             {"\"\"quoted\"\"", "quoted"},
             {"\"\u00a0wide\u3000\"", "wide"},
             {"\"a \"b\" c\"", "a \"b\" c"},
             {"\"\"", ""},
             {"\"nullable\"", "nullable"},
         }) {
        EXPECT_EQ(detector::clean_attribute_value(c.in), c.out) << c.in;
    }
}

TEST(AttributeText, StringContentAndDebugDescriptions) {
    // Returns only the text between the contents marker's opening quote and the next quote.
    // Without a closing quote or without the marker, the result is empty.
    EXPECT_EQ(detector::extract_cfstring_content("<CFString 0x1>{contents = \"Hello\"}"), "Hello");
    EXPECT_EQ(detector::extract_cfstring_content("{contents = \"unterminated"), "");
    EXPECT_EQ(detector::extract_cfstring_content("no marker"), "");
    struct Case {
        std::string text;
        bool debug;
    };
    // Each of the first four shapes counts as a debug dump. The truncated "<C" and ordinary words
    // do not.
    for (const auto& c : std::vector<Case>{{"<CFNumber 0x2>", true},
                                           {"CFString thing", true},
                                           {"at 0x1ee77", true},
                                           {"x {contents = y", true},
                                           {"<C", false},
                                           {"plain text", false}}) {
        EXPECT_EQ(detector::is_cf_debug_output(c.text), c.debug) << c.text;
    }
}

TEST(AttributeText, NumberTexts) {
    struct Case {
        double value;
        std::string text;
    };
    // Whole numbers print without decimals (3.0 gives "3"). Others get two decimals: 0.5 gives
    // "0.50" and 12.345 gives "12.35".
    for (const auto& c : std::vector<Case>{{50, "50"}, {-5, "-5"}, {0.5, "0.50"}, {3.0, "3"}, {12.345, "12.35"}}) {
        EXPECT_EQ(detector::number_text(pd::Number{c.value}), c.text) << c.value;
    }
    // A boolean prints as true, a string keeps its inner quotes, and a failed read gives an empty
    // text.
    EXPECT_EQ(detector::value_text(pd::Read(pd::Value(true))), "true");
    EXPECT_EQ(detector::value_text(pd::Read(pd::Value(std::string("a \"quoted\" value")))), "a \"quoted\" value");
    EXPECT_EQ(detector::value_text(pd::Read(std::unexpected(pd::ErrorCode::no_value))), "");
}

// The four role predicates are case-sensitive substring tests. A pattern counts anywhere in the
// role, even after another "AX". Lower-case "axbutton", a bare "AX" and the empty role match none
// of them.
TEST(RoleTests, AreSubstringTests) {
    struct Case {
        std::string role;
        bool actionable, text_bearing, high_value, priority;
    };
    for (const auto& c : std::vector<Case>{
             {"AXButton", true, false, false, false},
             {"AXMenuBar", true, false, false, false},
             {"AXTable", true, false, false, false},
             {"AXRowHeader", true, true, false, false},
             {"AXGroup", false, false, false, false},
             {"AXTextField", true, true, true, false},
             {"AXStaticText", false, true, false, false},
             {"AXScrollArea", false, false, false, true},
             {"AXWebArea", true, false, false, true},
             {"axbutton", false, false, false, false},
             // Anywhere in the role, also after another "AX".
             {"CustomAXButton", true, false, false, false},
             {"AXAXWebArea", true, false, false, true},
             {"AXGroupAXTextArea", true, true, true, false},
             {"AX", false, false, false, false},
             {"", false, false, false, false},
         }) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ(detector::is_truly_actionable_element(c.role), c.actionable);
        EXPECT_EQ(detector::is_text_bearing_element(c.role), c.text_bearing);
        EXPECT_EQ(detector::is_high_value_actionable(c.role), c.high_value);
        EXPECT_EQ(detector::is_priority_container(c.role), c.priority);
    }
}

// Pids parse as signed 32-bit numbers. A leading plus is accepted; a leading space or a lone minus
// is not. INT32_MIN itself parses, and each side out of range has its own message.
TEST(PidText, ParsesLikeASigned32BitNumber) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> pid;
        std::string error;
    };
    for (const auto& c : std::vector<Case>{
             {"4101", 4101, ""},
             {"+7", 7, ""},
             {"-2147483648", INT32_MIN, ""},
             {"", {}, "cannot parse integer from empty string"},
             {"-", {}, "invalid digit found in string"},
             {"12a", {}, "invalid digit found in string"},
             {" 12", {}, "invalid digit found in string"},
             {"2147483648", {}, "number too large to fit in target type"},
             {"-2147483649", {}, "number too small to fit in target type"},
         }) {
        // The result holds the pid on success and the error text otherwise.
        auto parsed = window_details_collector::macos::parse_pid(c.text);
        if (c.pid) {
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(*parsed, *c.pid);
        } else {
            ASSERT_FALSE(parsed) << c.text;
            EXPECT_EQ(parsed.error(), c.error);
        }
    }
}

// The reference text is the role, a colon and a name: the description first, then the title, then
// the value. A short value is appended after an underscore, while a 51-character value is left
// off. With no name at all, a per-role counter numbers the element.
TEST(ReferenceText, NamesElementsByDescriptionTitleValueOrCount) {
    struct Case {
        detector::ActionableElement record;
        std::string path;
    };
    auto record = [](std::string role, std::string title, std::string description, std::string value) {
        detector::ActionableElement r;
        r.role = std::move(role);
        r.title = std::move(title);
        r.description = std::move(description);
        r.value = std::move(value);
        return r;
    };
    // 150 one-byte characters, longer than the marker roles allow.
    std::string long_text(150, 'h');
    // 60 characters of two bytes each, 120 bytes in all.
    std::string two_byte_text;
    for (int i = 0; i < 60; ++i) two_byte_text += "é";
    // The heading marker's text is cut to 100 characters plus "...". The two-byte text keeps all
    // 60 characters yet still gains "...". An ordinary button title is never cut.
    for (const auto& c : std::vector<Case>{
             {record("AXButton", "", "Save", "ok"), "AXButton:Save_ok"},
             {record("AXButton", "", "Save", std::string(51, 'v')), "AXButton:Save"},
             {record("AXButton", "Title", "", "ok"), "AXButton:Title_ok"},
             {record("AXTextField", "", "", "hello"), "AXTextField:hello"},
             {record("HEADING_MARKER", long_text, "", ""), "HEADING_MARKER:" + long_text.substr(0, 100) + "..."},
             {record("STATIC_TEXT_MARKER", two_byte_text, "", ""), "STATIC_TEXT_MARKER:" + two_byte_text + "..."},
             {record("AXButton", long_text, "", ""), "AXButton:" + long_text},
         }) {
        // Fresh counters per case, so no case sees another case's numbering.
        detector::RoleCounters counters;
        EXPECT_EQ(detector::make_role_qualified_identifier(c.record, counters), c.path);
    }
    // Shared counters: each nameless element of a role takes the next number, starting at 1, and
    // each role counts on its own.
    detector::RoleCounters counters;
    auto nameless = record("AXButton", "", "", "");
    for (const char* expected : {"AXButton:AXButton-1", "AXButton:AXButton-2", "AXButton:AXButton-3"})
        EXPECT_EQ(detector::make_role_qualified_identifier(nameless, counters), expected);
    EXPECT_EQ(detector::make_role_qualified_identifier(record("AXCheckBox", "", "", ""), counters),
              "AXCheckBox:AXCheckBox-1");
}

namespace {

// Builds the record of the element with id "target" in a window of `children`.
detector::ActionableElement build(const json& children, const std::string& role) {
    // One application "T" with pid 9, in front, holding one window whose children are the given
    // elements.
    json fixture = {{"front", "T"},
                    {"applications",
                     {{{"name", "T"}, {"pid", 9}, {"windows", {{{"role", "AXWindow"}, {"children", children}}}}}}}};
    ScopedDesktop desktop(desktop_test::from_json(fixture.dump()));
    auto element = desktop->find("target");
    // EXPECT rather than ASSERT inside a helper that returns a value. value_or then carries on
    // with an empty element, so a missing target is reported instead of crashing.
    EXPECT_TRUE(element);
    // Built with window title "W", which ValuesPlaceholdersAndSliders checks.
    return detector::create_actionable_element_fast(*desktop, element.value_or(pd::Element()), role, "W", "", 1);
}

// An unlabelled static text sibling.
json text(const std::string& value) { return {{"role", "AXStaticText"}, {"value", value}}; }
// A check box with value 0 and no title; the default id makes it the element that build() looks
// for.
json box(const std::string& id = "target") { return {{"id", id}, {"role", "AXCheckBox"}, {"value", 0}}; }

}  // namespace

// An untitled check box takes as its description the nearest non-empty static text among its
// siblings. When texts lie at equal distance on both sides, the one before wins: "Closer" over
// "After".
TEST(ElementBuilder, UnlabelledCheckBoxTakesTheNearestStaticTextBesideIt) {
    struct Case {
        std::string name;
        json children;
        std::string description;
    };
    for (const auto& c : std::vector<Case>{
             {"text before", {text("Remember me"), box()}, "Remember me"},
             {"text after", {box(), text("Remember me")}, "Remember me"},
             {"before and after", {text("Before"), text("Closer"), box(), text("After")}, "Closer"},
             {"empty texts are skipped", {text(""), box(), text("After")}, "After"},
             {"no text at all", {box(), {{"role", "AXButton"}}}, ""},
             // Equal (empty) titles: the first check box counts as the element.
             {"twin boxes", {box(), text("First label"), box("other"), text("Second label")}, "First label"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build(c.children, "AXCheckBox").description, c.description);
    }
    json titled = {{"id", "target"}, {"role", "AXCheckBox"}, {"title", "Own title"}};
    // A check box with its own title takes no sibling text as its description.
    EXPECT_EQ(build({text("Ignored"), titled}, "AXCheckBox").description, "");
}

TEST(ElementBuilder, ValuesPlaceholdersAndSliders) {
    struct Case {
        std::string name;
        json element;
        std::string role, value, description;
    };
    // An empty field reports its placeholder as its value. A slider's range goes into the
    // description, in brackets after its own description together with the value description. 0.5
    // prints as "0.50". An address bar gets a fixed description. A secure field's value stays
    // empty.
    for (const auto& c : std::vector<Case>{
             {"empty field shows its placeholder",
              {{"id", "target"}, {"role", "AXTextField"}, {"value", ""}, {"placeholder", "Search"}},
              "AXTextField", "Search", ""},
             {"field keeps inner quotes",
              {{"id", "target"}, {"role", "AXTextField"}, {"value", "say \"hi\""}},
              "AXTextField", "say \"hi\"", ""},
             {"slider extras",
              {{"id", "target"}, {"role", "AXSlider"}, {"value", 50}, {"min", 0}, {"max", 100}},
              "AXSlider", "50", "min:0 max:100"},
             {"slider extras after its description",
              {{"id", "target"}, {"role", "AXSlider"}, {"description", "Volume"}, {"value", 50}, {"min", 0},
               {"max", 100}, {"value_description", "half"}},
              "AXSlider", "50", "Volume [min:0 max:100 half]"},
             {"fractional number", {{"id", "target"}, {"role", "AXButton"}, {"value", 0.5}}, "AXButton", "0.50", ""},
             {"address bar description",
              {{"id", "target"}, {"role", "AXTextField"}, {"description", "Address and search bar"}},
              "AXTextField", "", "Browser address and search bar - use to input website names."},
             {"secure field value stays hidden",
              {{"id", "target"}, {"role", "AXTextField"}, {"subrole", "AXSecureTextField"}, {"value", "secret"}},
              "AXTextField", "", ""},
         }) {
        SCOPED_TRACE(c.name);
        auto record = build(json::array({c.element}), c.role);
        EXPECT_EQ(record.value, c.value);
        EXPECT_EQ(record.description, c.description);
        EXPECT_EQ(record.window_title, "W");
        // Every built record carries the window title and counts as enabled.
        EXPECT_TRUE(record.enabled);
    }
}
