// The full-text scan and the element listing, on the document editor fixture
// and on small trees.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installed_desktop.hpp"
#include "support/scoped_desktop.hpp"
#include "support/manual_clock.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/full_text.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/listing.hpp"

namespace detector = window_details_collector::macos::macos_action_detector_engine;
using test_support::ScopedDesktop;
using nlohmann::json;

namespace {

// Golden listing for the document editor fixture. Each numbered entry shows the role, ✓ when
// enabled, and the label or [No Label]. Optional Context, Description and Current Value lines
// follow, then the Path. Here paths read role:title with _value added when a value is shown, and
// an unlabelled cell reads role:value. The heading, group and 📝 lines carry no number, so the
// total is 10. The Password entry has no Current Value line. The raw string ends in a newline, and
// the formatter's output must match it byte for byte.
const char* const document_listing = R"(══════ WINDOW: Report - Quill ══════
1. [AXButton ✓] Bold
   [Path: AXButton:Bold]

2. [AXButton ✓] Italic
   [Path: AXButton:Italic]

3. [AXPopUpButton ✓] Style
   Current Value: Body
   [Path: AXPopUpButton:Style_Body]

4. [AXSlider ✓] Zoom [min:50 max:200]
   Description: Zoom [min:50 max:200]
   Current Value: 100
   [Path: AXSlider:Zoom [min:50 max:200]_100]

5. [AXTextArea ✓] Document body
   Context: Quarterly report. Sales rose.
   Description: Document body
   Current Value: Quarterly report. Sales rose.
   [Path: AXTextArea:Document body_Quarterly report. Sales rose.]


━━━ HEADING: Account ━━━

▶ GROUP: Account
----------------------------------------
6. [AXTextField ✓] Email
   Context: ann@example.test | Password
   Description: Email
   Current Value: ann@example.test
   [Path: AXTextField:Email_ann@example.test]

7. [AXTextField ✓] Password
   Context: ann@example.test | Password
   Description: Password
   [Path: AXTextField:Password]

8. [AXCheckBox ✓] Keep me signed in
   Context: ann@example.test | Password | checked
   Current Value: 1
   [Path: AXCheckBox:Keep me signed in_1]

9. [AXCell ✓] [No Label]
   Context: 1200
   Current Value: Q1
   [Path: AXCell:Q1]

10. [AXCell ✓] [No Label]
   Context: 1200
   Current Value: 1200
   [Path: AXCell:1200]

    📝 Saved 2 minutes ago
────────────────────────────────────────
Total actionable elements: 10
)";

// Builds an enabled element whose path is role:title. Tests that need another path or a disabled
// state overwrite those fields afterwards.
detector::ActionableElement element(std::string role, std::string title, std::string window, std::string group = {}) {
    detector::ActionableElement e;
    e.role = std::move(role);
    e.title = std::move(title);
    e.window_title = std::move(window);
    e.group_label = std::move(group);
    e.path = e.role + ":" + e.title;
    e.enabled = true;
    return e;
}

// Wraps the given children in a desktop with one application (front T, pid 9) and one window W. It
// installs that desktop for the length of the call and returns the scan for pid "9". No expected
// text below has T or W as an entry of its own.
std::string full_text_of(const json& window_children) {
    json fixture = {{"front", "T"},
                    {"applications",
                     {{{"name", "T"},
                       {"pid", 9},
                       {"windows", {{{"role", "AXWindow"}, {"title", "W"}, {"children", window_children}}}}}}}};
    // The desktop stays installed only while this object lives, so the scan has to run before the
    // function returns.
    ScopedDesktop desktop(desktop_test::from_json(fixture.dump()));
    return detector::get_full_text_content_by_pid("9");
}

}  // namespace

TEST(DocumentFixture, ListingAndFullTextAreGoldenAndTheSecureValueAppearsNowhere) {
    ScopedDesktop desktop(desktop_test::fixture("document_editor.json"));
    auto collected = detector::get_actionable_elements_by_pid("4201");
    std::string listing = detector::format_actionable_elements(collected.elements);
    EXPECT_EQ(listing, document_listing);
    std::string full_text = detector::get_full_text_content_by_pid("4201");
    // Entries are joined by " | ", with one more after the last entry. The scan holds Quarter,
    // which the listing above lacks.
    EXPECT_EQ(full_text,
              "Bold | Italic | Body | 100 | Quarterly report. Sales rose. | Account | ann@example.test | Password | "
              "Quarter | Q1 | 1200 | Saved 2 minutes ago | ");
    // The string must be absent from all three outputs: the listing, the full text and the screen
    // text the collection gathered alongside the elements.
    for (const auto& text : {listing, full_text, collected.screen_text}) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos);
    }
}

TEST(FullText, TakesOwnTextsOfContentButNotOfContainers) {
    struct Case {
        std::string name;
        json children;
        std::string text;
    };
    auto st = [](json value) { return json{{"role", "AXStaticText"}, {"value", value}}; };
    // Tables, rows, row headers and groups give no text of their own, but their children are
    // walked. A column or column header is the reverse: its title is taken and its children are
    // skipped. A number becomes text, so the slider's 42 appears, while the checkbox's 1 is left
    // out like the one-character static text. Values shaped like debug dumps (angle-bracket types
    // or {contents = …}) are dropped. An empty value falls back to the title.
    for (const auto& c : std::vector<Case>{
             {"one character is too short", {st("1"), st("ok")}, "ok | "},
             {"a number value", {{{"role", "AXCheckBox"}, {"value", 1}}, {{"role", "AXSlider"}, {"value", 42}}},
              "42 | "},
             {"empty value gives way to the title", {{{"role", "AXStaticText"}, {"value", ""}, {"title", "Title"}}},
              "Title | "},
             {"debug descriptions are not text",
              {st("<CFArray 0x600>{type = mutable}"), st("x {contents = y}"), st("fine")}, "fine | "},
             {"tables, rows and groups add nothing of their own",
              {{{"role", "AXTable"},
                {"title", "Table"},
                {"children",
                 {{{"role", "AXRow"},
                   {"title", "Row"},
                   {"children", {{{"role", "AXCell"}, {"value", "cell"}}}}},
                  {{"role", "AXRowHeader"}, {"title", "Header"}}}}},
               {{"role", "AXGroup"}, {"title", "Group"}, {"children", {st("inside")}}}},
              "cell | inside | "},
             {"a column gives its own text and none of its children",
              {{{"role", "AXColumnHeader"}, {"title", "Name"}, {"children", {st("hidden")}}},
               {{"role", "AXColumn"}, {"title", "Col"}, {"children", {st("hidden")}}}},
              "Name | Col | "},
         }) {
        // Names the failing case in the message, since every case shares one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(full_text_of(c.children), c.text);
    }
}

TEST(FullText, EndsQuietlyWhenItsTimeRunsOut) {
    json many = json::array();
    for (int i = 0; i < 100; ++i) many.push_back({{"role", "AXStaticText"}, {"value", "t" + std::to_string(i)}});
    // One clock read per element and one after each child: 1 s per read.
    test_support::ScopedManualClock clock({.auto_advance = true, .step_per_read = std::chrono::seconds(1)});
    std::string text = full_text_of(many);
    EXPECT_FALSE(text.empty());
    // Each entry from t0 to t9 is 5 bytes with its separator. Staying under 30 bytes means at most
    // five of the hundred texts were taken, and the first check demands at least one.
    EXPECT_LT(text.size(), 30u);
}

TEST(Listing, WindowsGroupsMarkersAndLabels) {
    auto heading = element("HEADING_MARKER", "Intro", "One");
    auto described = element("AXButton", "Same", "One", "Tools");
    described.description = "Same";
    auto unlabelled = element("AXButton", "", "One", "Tools");
    unlabelled.path = "AXButton:AXButton-1";
    unlabelled.enabled = false;
    auto again = element("AXButton", "Again", "Two", "Tools");
    auto note = element("STATIC_TEXT_MARKER", "", "Two");
    note.value = "A note";
    // Heading and static-text markers are printed but not numbered, so the total is 3. A change of
    // window prints a new window banner and repeats the group banner, even though the group label
    // is the same. An empty title prints [No Label], a disabled element prints ✗, and the stored
    // path is printed as is. The described button's description equals its title, and no
    // Description line is expected for it.
    EXPECT_EQ(detector::format_actionable_elements({heading, described, unlabelled, again, note}),
              "══════ WINDOW: One ══════\n"
              "\n━━━ HEADING: Intro ━━━\n"
              "\n▶ GROUP: Tools\n----------------------------------------\n"
              "1. [AXButton ✓] Same\n   [Path: AXButton:Same]\n\n"
              "2. [AXButton ✗] [No Label]\n   [Path: AXButton:AXButton-1]\n\n"
              "\n══════ WINDOW: Two ══════\n"
              "\n▶ GROUP: Tools\n----------------------------------------\n"
              "3. [AXButton ✓] Again\n   [Path: AXButton:Again]\n\n"
              "    📝 A note\n"
              "────────────────────────────────────────\n"
              "Total actionable elements: 3\n");
    // An empty list gives a single sentence, with no trailing newline and no total line.
    EXPECT_EQ(detector::format_actionable_elements({}), "No actionable elements found.");
}
