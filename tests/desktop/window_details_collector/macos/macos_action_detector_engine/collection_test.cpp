// Collection of actionable elements over the simulated desktop: golden lists of
// the browser fixture, the budgets, depth limits and the word-processor element.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installed_desktop.hpp"
#include "support/scoped_desktop.hpp"
#include "support/manual_clock.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"

namespace detector = window_details_collector::macos::macos_action_detector_engine;
using test_support::ScopedDesktop;
using nlohmann::json;

namespace {

// Only these five fields are compared per element; identifier, depth and help are checked
// separately where they matter.
struct Expected {
    std::string role, path, group_label, context_text, window_title;
};

// ASSERT on the size stops the test before the loop could index past the end of got.
void expect_elements(const std::vector<detector::ActionableElement>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("element " + std::to_string(i) + ": " + got[i].path);
        EXPECT_EQ(got[i].role, want[i].role);
        EXPECT_EQ(got[i].path, want[i].path);
        EXPECT_EQ(got[i].group_label, want[i].group_label);
        EXPECT_EQ(got[i].context_text, want[i].context_text);
        EXPECT_EQ(got[i].window_title, want[i].window_title);
    }
}

// A single application with pid 700, in front. The tests pass the pid to the collector as the
// string "700".
json app_with_windows(json windows, std::string name = "Tester") {
    return {{"front", name}, {"applications", {{{"name", name}, {"pid", 700}, {"windows", std::move(windows)}}}}};
}

// Buttons titled prefix plus index: buttons(3, "B") gives B0, B1, B2, and the paths come out as
// "AXButton:B0" and so on.
json buttons(int count, const std::string& prefix) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back({{"role", "AXButton"}, {"title", prefix + std::to_string(i)}});
    return list;
}

// A chain of untitled groups `levels` deep with a button at the bottom.
json chain(int levels, json bottom) {
    // Each pass wraps the current node in a new group. chain(2, b) is group, group, b, so the
    // bottom sits levels + 1 below whatever holds the chain.
    json node = std::move(bottom);
    for (int i = 0; i < levels; ++i) node = {{"role", "AXGroup"}, {"children", {node}}};
    return node;
}

std::vector<std::string> paths(const std::vector<detector::ActionableElement>& elements) {
    std::vector<std::string> out;
    for (const auto& e : elements) out.push_back(e.path);
    return out;
}

}  // namespace

TEST(Collection, BrowserWindowGivesChromeFirstThenThePageWithMarkersAndContext) {
    ScopedDesktop desktop(desktop_test::fixture("browser.json"));
    // The pid is given as text; browser.json's browser runs as pid 4101.
    auto collected = detector::get_actionable_elements_by_pid("4101");
    const std::string page = "Example Domain";
    expect_elements(
        collected.elements,
        {
            {"AXButton", "AXButton:Back", "", "https://example.test/", page},
            {"AXButton", "AXButton:Forward", "", "https://example.test/", page},
            {"AXButton", "AXButton:Reload this page", "", "https://example.test/", page},
            {"AXTextField",
             "AXTextField:Browser address and search bar - use to input website names._https://example.test/", "",
             "https://example.test/", page},
            // Same depth as the chrome, so it moves up with it.
            {"AXMenuButton", "AXMenuButton:Settings", "", "https://example.test/", page},
            {"AXWebArea", "AXWebArea:Example Domain", "", "This domain is for use in examples. | Read the guide", page},
            {"HEADING_MARKER", "HEADING_MARKER:Welcome to Example", "", "", page},
            {"STATIC_TEXT_MARKER",
             "STATIC_TEXT_MARKER:This domain is for use in examples._This domain is for use in examples.",
             "Welcome to Example", "", page},
            // A text with a link inside gives no marker; it labels the link.
            {"AXLink", "AXLink:guide", "Read the guide", "", page},
            {"HEADING_MARKER", "HEADING_MARKER:Sign up", "", "", page},
            {"STATIC_TEXT_MARKER", "STATIC_TEXT_MARKER:Email address_Email address", "Welcome to Example", "", page},
            {"AXTextField", "AXTextField:AXTextField-1", "Welcome to Example", "Email address", page},
            {"AXCheckBox", "AXCheckBox:Subscribe to news_0", "Welcome to Example", "Subscribe to news | unchecked",
             page},
            {"STATIC_TEXT_MARKER", "STATIC_TEXT_MARKER:Subscribe to news_Subscribe to news", "Welcome to Example", "",
             page},
            {"AXButton", "AXButton:Submit", "Welcome to Example", "Email address", page},
            // Numbers restart in the second window.
            {"AXTextField", "AXTextField:AXTextField-1", "", "", "Downloads"},
            {"AXButton", "AXButton:Clear all", "", "", "Downloads"},
        });
    // screen_text joins the page texts in order, each followed by " | ", including the last one;
    // full_text stays empty for this fixture.
    EXPECT_EQ(collected.screen_text,
              "Welcome to Example | This domain is for use in examples. | Read the guide | Sign up | Email address | "
              "Subscribe to news | ");
    EXPECT_EQ(collected.full_text, "");
}

TEST(Collection, CheckBoxStateEndsItsContext) {
    struct Case {
        json value;
        std::string context;
    };
    // The label comes after the box in the same window and supplies its context; the state is
    // appended after " | ".
    json label = {{"role", "AXStaticText"}, {"value", "Remember me"}};
    // 1 reads as checked; 0 and a missing value both read as unchecked.
    for (const auto& c : std::vector<Case>{{1, "Remember me | checked"}, {0, "Remember me | unchecked"},
                                           {nullptr, "Remember me | unchecked"}}) {
        json box = {{"role", "AXCheckBox"}, {"title", "Remember"}};
        if (!c.value.is_null()) box["value"] = c.value;
        ScopedDesktop desktop(desktop_test::from_json(
            app_with_windows({{{"role", "AXWindow"}, {"title", "W"}, {"children", {box, label}}}}).dump()));
        auto elements = detector::get_actionable_elements_by_pid("700").elements;
        // Both the check box and the static text after it are collected.
        ASSERT_EQ(elements.size(), 2u);
        EXPECT_EQ(elements[0].context_text, c.context);
    }
}

TEST(Collection, KeepsAndDropsElementsByTheirTexts) {
    json window = {{"role", "AXWindow"},
                   {"title", "W"},
                   {"children",
                    {{{"role", "AXButton"}},  // no text: dropped
                     {{"role", "AXTextField"}},  // text entry: kept without text
                     {{"role", "AXGroup"}, {"children", {{{"role", "AXButton"}, {"title", "Inside group"}}}}},
                     {{"role", "AXRow"}, {"value", "r"}, {"children", {{{"role", "AXButton"}, {"title", "In row"}}}}}}}};
    ScopedDesktop desktop(desktop_test::from_json(app_with_windows({window}).dump()));
    // The untitled button is dropped. The group and the row, even with a value, are not listed,
    // but the buttons inside them are. The untextured field is named by its role and a running
    // number.
    EXPECT_EQ(paths(detector::get_actionable_elements_by_pid("700").elements),
              (std::vector<std::string>{"AXTextField:AXTextField-1", "AXButton:Inside group", "AXButton:In row"}));
}

// The first window alone exceeds the 2500-element cap, so collection stops partway through it and
// the Later window is never reached.
TEST(Collection, StopsAtThePairCapEvenInsideAWindow) {
    json windows = {{{"role", "AXWindow"}, {"title", "Many"}, {"children", buttons(3000, "B")}},
                    {{"role", "AXWindow"}, {"title", "Later"}, {"children", buttons(2, "L")}}};
    ScopedDesktop desktop(desktop_test::from_json(app_with_windows(windows).dump()));
    auto elements = detector::get_actionable_elements_by_pid("700").elements;
    ASSERT_EQ(elements.size(), 2500u);
    EXPECT_EQ(elements.back().path, "AXButton:B2499");
}

TEST(Collection, StopsWithWhatItHasWhenTheTimeBudgetRunsOut) {
    json windows = {{{"role", "AXWindow"}, {"title", "Slow"}, {"children", buttons(1000, "B")}},
                    {{"role", "AXWindow"}, {"title", "Later"}, {"children", buttons(2, "L")}}};
    ScopedDesktop desktop(desktop_test::from_json(app_with_windows(windows).dump()));
    // Every budget check reads the clock once and finds it 10 ms later: the
    // check of the 351st entry is the first past 3.5 s.
    test_support::ScopedManualClock clock({.auto_advance = true, .step_per_read = std::chrono::milliseconds(10)});
    // Entries 1 to 350 pass the budget check, exactly at 3.5 s for the 350th. These are the window
    // and buttons B0 to B348, which gives 349 elements; the Later window is never reached.
    auto elements = detector::get_actionable_elements_by_pid("700").elements;
    ASSERT_EQ(elements.size(), 349u);  // the window itself was the first entry
    EXPECT_EQ(elements.back().path, "AXButton:B348");
}

// The window is depth 0, so chain(39) puts its button at depth 40 (kept) and chain(40) at 41
// (dropped). Inside a scroll area at depth 1, a button at 41 is kept but one at 71 is not, so the
// limit there lies between those depths.
TEST(Collection, DepthLimitIsDeeperInsidePriorityContainers) {
    auto button = [](const char* title) { return json{{"role", "AXButton"}, {"title", title}}; };
    json scroll_40 = {{"role", "AXScrollArea"}, {"children", {chain(39, button("Depth 41 in scroll area"))}}};
    json scroll_70 = {{"role", "AXScrollArea"}, {"children", {chain(69, button("Depth 71 in scroll area"))}}};
    json window = {{"role", "AXWindow"},
                   {"title", "Deep"},
                   {"children",
                    {chain(39, button("Depth 40")), chain(40, button("Depth 41")), scroll_40, scroll_70}}};
    ScopedDesktop desktop(desktop_test::from_json(app_with_windows({window}).dump()));
    EXPECT_EQ(paths(detector::get_actionable_elements_by_pid("700").elements),
              (std::vector<std::string>{"AXButton:Depth 40", "AXButton:Depth 41 in scroll area"}));
}

// A window without a title gets "Untitled Window"; an explicitly empty title stays empty.
TEST(Collection, WindowTitles) {
    json windows = {{{"role", "AXWindow"}, {"children", {{{"role", "AXButton"}, {"title", "A"}}}}},
                    {{"role", "AXWindow"}, {"title", ""}, {"children", {{{"role", "AXButton"}, {"title", "B"}}}}}};
    ScopedDesktop desktop(desktop_test::from_json(app_with_windows(windows).dump()));
    auto elements = detector::get_actionable_elements_by_pid("700").elements;
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].window_title, "Untitled Window");
    EXPECT_EQ(elements[1].window_title, "");
}

// Only the application name decides: Microsoft Word gets the document element even with no window,
// while a browser window titled like a Word page or document does not.
TEST(Collection, WordProcessorIsRecognisedByItsApplicationName) {
    struct Case {
        std::string app;
        std::string window_title;
        bool with_window;
        bool synthetic;
    };
    for (const auto& c : std::vector<Case>{
             {"Microsoft Word", "", false, true},
             {"Microsoft Word", "Letter", true, true},
             {"Browser", "WordPress - Dashboard", true, false},
             {"Browser", "report.docx", true, false},
         }) {
        SCOPED_TRACE(c.app + " / " + c.window_title);
        json windows = json::array();
        if (c.with_window)
            windows.push_back({{"role", "AXWindow"},
                               {"title", c.window_title},
                               {"children", {{{"role", "AXButton"}, {"title", "Save"}}}}});
        ScopedDesktop desktop(desktop_test::from_json(app_with_windows(windows, c.app).dump()));
        auto elements = detector::get_actionable_elements_by_pid("700").elements;
        // The document element is appended last, after the window's own elements.
        bool has_document = !elements.empty() && elements.back().path == "word_document_content";
        EXPECT_EQ(has_document, c.synthetic);
        if (has_document) {
            const auto& d = elements.back();
            // Its window title is the window's when there is one, otherwise the application name.
            EXPECT_EQ(d.window_title, c.with_window ? c.window_title : "Microsoft Word");
            EXPECT_EQ(d.identifier, "word_document_content");
            EXPECT_EQ(d.depth, 999u);
            EXPECT_EQ(d.help, "Type text into the Word document");
        }
    }
}

TEST(Collection, BadPidOrUnknownApplicationGivesNothing) {
    ScopedDesktop desktop(desktop_test::fixture("browser.json"));
    // An empty, non-numeric, out-of-range or unknown pid gives no elements and a quick count of 0.
    for (const char* pid : {"", "abc", "99999999999", "123"}) {
        auto collected = detector::get_actionable_elements_by_pid(pid);
        EXPECT_TRUE(collected.elements.empty()) << pid;
        EXPECT_EQ(detector::get_quick_element_count(pid), 0u) << pid;
    }
}

TEST(QuickCount, CountsOnlyTheTopFiveLevelsOfEachWindow) {
    // Window A (level 0) over a chain of 9 groups, each with one more button:
    // levels 0..4 hold the window, 4 groups and 3 buttons. Window B: 1 + 3.
    json node = {{"role", "AXButton"}, {"title", "bottom"}};
    // Each pass wraps the node in a new group beside an extra "b" button, so every level below the
    // window holds one group and one button.
    for (int i = 0; i < 9; ++i)
        node = {{"role", "AXGroup"}, {"children", {node, {{"role", "AXButton"}, {"title", "b"}}}}};
    json windows = {{{"role", "AXWindow"}, {"title", "A"}, {"children", {node}}},
                    {{"role", "AXWindow"}, {"title", "B"}, {"children", buttons(3, "x")}}};
    ScopedDesktop desktop(desktop_test::from_json(app_with_windows(windows).dump()));
    // 8 for window A (the window, 4 groups and 3 buttons within levels 0 to 4) plus 4 for window B
    // (the window and its 3 buttons); the deeper groups and the bottom button are not counted.
    EXPECT_EQ(detector::get_quick_element_count("700"), 8u + 4u);
}
