// Short texts about the front application's screen: key controls, content
// indicators, navigation options and the one-line summary (cut with no piece
// of a typed secret left).
#include "engine/screen_summary/screen_summary.hpp"

#include <gtest/gtest.h>

#include <span>

#include "core/secret_mask.hpp"
#include "core/typed_secrets.hpp"

namespace {

using namespace engine::screen_summary;
using Strings = std::vector<std::string>;

// Empty strings stand for absent fields: a role with no title and no description is listed by its
// role alone.
ActionableElement el(std::string role, std::string title = "", std::string value = "",
                     std::string description = "") {
    ActionableElement e;
    e.role = std::move(role);
    e.title = std::move(title);
    e.value = std::move(value);
    e.description = std::move(description);
    return e;
}

// Buttons and text fields are kept and static text is dropped. The label after the role is the
// title, or the description when the title is empty.
TEST(ScreenSummary, KeyElements) {
    std::vector<ActionableElement> elements{el("AXButton", "Save"), el("AXButton", "", "", "Close"),
                                            el("AXButton"), el("AXStaticText", "Hello"),
                                            el("AXTextField", "", "", "Search")};
    EXPECT_EQ(extract_key_elements(elements),
              (Strings{"AXButton: Save", "AXButton: Close", "AXButton", "AXTextField: Search"}));
    // Ten groups fill the window, so the eleventh element is never looked at even though it is a
    // labelled button. The window is the first 10 elements, not the first 10 matches.
    std::vector<ActionableElement> late(10, el("AXGroup"));
    late.push_back(el("AXButton", "Eleventh"));
    EXPECT_TRUE(extract_key_elements(late).empty()) << "only the first 10 elements count";
    EXPECT_TRUE(extract_key_elements({}).empty());
}

// The cases pin the patterns: "Page N of M", "Showing A - B", and a number followed by a
// lower-case plural word count. Bare "contacts" is reported as a value but not as a title,
// capitalised "Contacts" does not match, and text fields are ignored.
TEST(ScreenSummary, ContentIndicators) {
    struct Case {
        ActionableElement element;
        Strings indicators;
    };
    // "Page 1 of 9 " is 12 bytes, so this 72-byte title is reported cut to its first 60 bytes: the
    // pattern plus 48 x's.
    const std::string long_title = "Page 1 of 9 " + std::string(60, 'x');
    const Case cases[] = {
        {el("AXStaticText", "Page 3"), {}},
        {el("AXStaticText", "Page 3 of 7"), {"Page 3 of 7"}},
        {el("AXStaticText", "Showing 1 - 20"), {"Showing 1 - 20"}},
        {el("AXStaticText", "Showing 20"), {}},
        {el("AXStaticText", "12 contacts"), {"12 contacts"}},
        {el("AXStaticText", "contacts"), {}},
        {el("AXStaticText", "", "contacts"), {"contacts"}},
        {el("AXStaticText", "12 Contacts"), {}},
        {el("AXTextField", "", "Page 3 of 7"), {}},
        {el("AXStaticText", long_title), {long_title.substr(0, 60)}},
    };
    // Each case runs alone as a one-element list. The streamed title and value name the case that
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(extract_content_indicators({c.element}), c.indicators)
            << c.element.title << c.element.value;
    // Eight matching elements yield three indicators. The five copies of "Page 1 of 2" collapse
    // into one, and the list stops at three, so "5 items" is dropped.
    std::vector<ActionableElement> many(5, el("AXStaticText", "Page 1 of 2"));
    many.push_back(el("AXStaticText", "3 results"));
    many.push_back(el("AXStaticText", "4 items"));
    many.push_back(el("AXStaticText", "5 items"));
    EXPECT_EQ(extract_content_indicators(many), (Strings{"Page 1 of 2", "3 results", "4 items"}));
}

// A link or button matches when its title holds a paging word in any letter case, as "NEXT PAGE"
// shows. Static text with the same word does not match.
TEST(ScreenSummary, NavigationOptions) {
    EXPECT_EQ(extract_navigation_options(
                  {el("AXLink", "Next"), el("AXButton", "NEXT PAGE"), el("AXStaticText", "Next")}),
              (Strings{"AXLink: Next", "AXButton: NEXT PAGE"}));
    // A scroll bar adds the fixed "Scrollable content detected" line after the matched controls.
    EXPECT_EQ(extract_navigation_options(
                  {el("AXLink", "Older posts"), el("AXButton", "Load more"), el("AXScrollBar")}),
              (Strings{"AXLink: Older posts", "AXButton: Load more", "Scrollable content detected"}));
    // With three matches already listed, the scroll bar adds nothing.
    EXPECT_EQ(extract_navigation_options({el("AXLink", "<< Prev"), el("AXLink", "Next >>"),
                                          el("AXLink", "See more"), el("AXScrollBar")}),
              (Strings{"AXLink: << Prev", "AXLink: Next >>", "AXLink: See more"}));
}

// The line is the app name, " - ", the element count and "elements", then the navigation options
// and content indicators, each in double quotes behind its label.
TEST(ScreenSummary, SummaryLine) {
    engine::types::AppState state;
    state.active_app = "Notes";
    state.elements = std::vector<std::string>(42, "T:Button | L:x");
    state.screen_states.push_back(
        {.content_indicators = {"Page 1 of 5"}, .navigation_options = {"AXLink: Next"}});
    EXPECT_EQ(summarize_current_screen(state),
              "Notes - 42 elements, nav: \"AXLink: Next\", indicators: \"Page 1 of 5\"");

    // With no indicators, the ", indicators: ..." part is left out rather than shown empty.
    state.screen_states.back().content_indicators.clear();
    EXPECT_EQ(summarize_current_screen(state), "Notes - 42 elements, nav: \"AXLink: Next\"");
    // Double quotes inside an option are escaped with a backslash, so the outer quoted field stays
    // well formed.
    state.screen_states.back().navigation_options = {"AXLink: \"Older\""};
    EXPECT_EQ(summarize_current_screen(state), "Notes - 42 elements, nav: \"AXLink: \\\"Older\\\"\"");

    // A default state has no app name and no elements, which gives the "Unknown" fallback and a
    // count of 0.
    engine::types::AppState unknown;
    EXPECT_EQ(summarize_current_screen(unknown), "Unknown - 0 elements");

    engine::types::AppState long_name;
    // " - 0 elements" is 13 bytes, so 187 name bytes make a 200-byte line, and that line passes
    // uncut.
    long_name.active_app = std::string(187, 'n');  // the line is 200 bytes
    EXPECT_EQ(summarize_current_screen(long_name).size(), 200u);
    // A longer line keeps 199 bytes of the name and appends an ellipsis, which takes three bytes
    // in UTF-8.
    long_name.active_app = std::string(237, 'n');  // 250 bytes
    EXPECT_EQ(summarize_current_screen(long_name), std::string(199, 'n') + "\u2026");
}

// A line cut inside a typed secret keeps no piece of it, wherever the secret
// stands around the cut.
TEST(ScreenSummary, ALineCutInsideATypedSecretKeepsNoPieceOfIt) {
    const std::string secret = "HsZ1wV3lR4fV1cW6yX8b";
    // Registering the secret with typed_secrets tells the summary what must not survive a cut.
    // forget_all at the end keeps the secret out of later tests.
    core::typed_secrets::remember(std::span(&secret, 1));
    // Offsets 175 to 203 move the 20-byte secret from lying wholly before the 199-byte cut point
    // to starting past it, covering every straddling position in between.
    for (std::size_t at = 175; at <= 203; ++at) {
        engine::types::AppState state;
        state.active_app = std::string(at, 'n') + secret + std::string(40, 'n');
        const auto line = summarize_current_screen(state);
        // Each kPieceBytes-long piece of the secret, from every start position, must be absent
        // from the line, so even a short tail left at the cut fails the test.
        for (std::size_t from = 0; from + core::kPieceBytes <= secret.size(); ++from)
            EXPECT_EQ(line.find(secret.substr(from, core::kPieceBytes)), std::string::npos) << line;
    }
    core::typed_secrets::forget_all();
}

}  // namespace
