// Finding elements by reference and acting on them through the simulated desktop.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installed_desktop.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_desktop.hpp"
#include "support/scoped_random.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/element_actions.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/element_lookup.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/module_log.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/random_action.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/typing.hpp"

namespace detector = window_details_collector::macos::macos_action_detector_engine;
namespace pd = platform::desktop;
using test_support::ScopedManualClock;
using test_support::ScopedDesktop;
using nlohmann::json;

namespace {

std::string value_of(pd::SimulatedDesktop& desktop, const std::string& id) {
    auto v = desktop.stored(id, "AXValue");
    const auto* s = v ? std::get_if<std::string>(&*v) : nullptr;
    return s ? *s : "<none>";
}

// Only the log lines of one kind ("action", "key", "clipboard", ...).
std::vector<std::string> log_of(pd::SimulatedDesktop& desktop, const std::string& kind) {
    // The prefix includes the trailing space, so asking for "key" never also picks up lines of a
    // kind whose name merely starts with "key".
    std::vector<std::string> lines;
    for (const auto& line : desktop.log())
        if (line.starts_with(kind + " ")) lines.push_back(line);
    return lines;
}

}  // namespace

// Each case gives a path, the fixture element it must resolve to (none when refused or unmatched)
// and whether the lookup fell back to a fuzzy match. Fuzzy matching is detected only through the
// module's log.
TEST(ElementLookup, ExactThenRoleAndIdThenFuzzyAndEmptyIsRefused) {
    ScopedDesktop desktop(desktop_test::fixture("browser.json"));
    // Captures the detector logger so the fuzzy-match and refusal lines can be asserted below.
    test_support::LogCapture log(detector::logger());
    struct Case {
        std::string path;
        std::optional<std::string> id;  // fixture id of the element found
        bool fuzzy;
    };
    for (const auto& c : std::vector<Case>{
             {"AXButton:Back", "back", false},
             // The role and the description match although the path carries the value.
             {"AXCheckBox:Subscribe to news", "subscribe", false},
             {"AXCheckBox:Subscribe to news:extra", "subscribe", false},
             // Two elements share a path: the first collected wins.
             {"AXTextField:AXTextField-1", "email", false},
             {"AXLink:guide", "guide", false},
             {"Forward", "forward", true},
             {"guide", "guide", true},
             {"AXButton:Nowhere", std::nullopt, false},
             // Without an identifier the role would match the first untitled element.
             {"", std::nullopt, false},
             {"AXButton:", std::nullopt, false},
             {"AXTextField::x", std::nullopt, false},
         }) {
        SCOPED_TRACE(c.path);
        // Every lookup searches under the application element of pid 4101 in the browser fixture.
        auto found = detector::find_element_by_path(*desktop, desktop->application(4101), c.path);
        // ASSERT rather than EXPECT, so an unexpectedly missing element never reaches the
        // dereference below.
        ASSERT_EQ(found.has_value(), c.id.has_value());
        if (c.id) {
            EXPECT_EQ(*found, desktop->find(*c.id).value());
        }
        // Exact and role-plus-identifier matches must log nothing about fuzziness; of these cases
        // only the bare "Forward" and "guide" paths do.
        EXPECT_EQ(log.contains("Using fuzzy match for element path '" + c.path + "'"), c.fuzzy);
    }
    // The fuzzy log line also names the role and description the match settled on.
    EXPECT_TRUE(log.contains("Using fuzzy match for element path 'Forward': role='AXButton', desc='Forward'"));
    // The empty path and a path with a role but no identifier are both refused with a log line
    // instead of being matched.
    EXPECT_TRUE(log.contains("Refusing to look up an element path without an identifier: ''"));
    EXPECT_TRUE(log.contains("Refusing to look up an element path without an identifier: 'AXButton:'"));
}

TEST(ElementActions, ClickTriesTheActionsInOrder) {
    // Two buttons: one supporting only AXClick, and one with no actions at all.
    ScopedDesktop desktop(desktop_test::from_json(R"({"front": "A", "applications": [{"name": "A", "pid": 50,
        "windows": [{"role": "AXWindow", "title": "W", "children": [
            {"id": "click-only", "role": "AXButton", "title": "Go", "actions": ["AXClick"]},
            {"id": "inert", "role": "AXButton", "title": "Stuck", "actions": []}]}]}]})"));
    // Pid and path are passed as text; the action parses the pid itself.
    auto clicked = detector::click_element_by_id("50", "AXButton:Go");
    // The success message names the action that worked: AXClick, after AXPress was refused.
    EXPECT_EQ(clicked, (detector::ActionOutcome{"Successfully click \"AXButton\" 'Go' using AXClick", true}));
    auto stuck = detector::click_element_by_id("50", "AXButton:Stuck");
    EXPECT_FALSE(stuck.success);
    EXPECT_EQ(stuck.message,
              "Failed to interact with \"AXButton\" 'Stuck': All accessibility actions failed. This may be due to app "
              "security restrictions or unsupported element type.");
    // The log shows the order tried: AXPress, AXClick, AXConfirm, AXPick, AXFocus, AXShowMenu. For
    // "click-only" trying stops at the first success after 2 attempts. For "inert" all 6 are tried
    // before the failure message.
    EXPECT_EQ(log_of(*desktop, "action"),
              (std::vector<std::string>{"action AXPress click-only unsupported", "action AXClick click-only ok",
                                        "action AXPress inert unsupported", "action AXClick inert unsupported",
                                        "action AXConfirm inert unsupported", "action AXPick inert unsupported",
                                        "action AXFocus inert unsupported", "action AXShowMenu inert unsupported"}));

    struct Refused {
        std::string pid, path, message;
    };
    // Refusals come back as failed outcomes with a message, not as exceptions. The cases are an
    // empty path, an unknown path, and a pid text that does not parse.
    for (const auto& c : std::vector<Refused>{
             {"50", "", "No element with ID '' could be found"},
             {"50", "AXButton:Missing", "No element with ID 'AXButton:Missing' could be found"},
             {"x50", "AXButton:Go", "Failed to parse PID: x50 - Error: invalid digit found in string"},
         }) {
        EXPECT_EQ(detector::click_element_by_id(c.pid, c.path), (detector::ActionOutcome{c.message, false}));
    }
}

TEST(ElementActions, TypingByPathSendsEveryCharacterWhole) {
    ScopedDesktop desktop(desktop_test::fixture("browser.json"));
    // The manual clock advances by itself on each pause, so the typing delays can be measured
    // without real waiting.
    ScopedManualClock clock({.auto_advance = true});
    // The three characters take one, two and four UTF-8 bytes; each must go out as one key event,
    // never split into bytes.
    auto typed = detector::type_text_in_element_by_id("4101", "AXTextField:AXTextField-1", "hé😀", detector::Secrecy::plain);
    EXPECT_EQ(typed, (detector::ActionOutcome{"Successfully typed 'hé😀' using keyboard events", true}));
    EXPECT_EQ(value_of(*desktop, "email"), "hé😀");
    // Each character is sent as a down/up pair with key code 0 and the character as its text.
    EXPECT_EQ(log_of(*desktop, "key"),
              (std::vector<std::string>{"key down 0 \"h\"", "key up 0 \"h\"", "key down 0 \"é\"", "key up 0 \"é\"",
                                        "key down 0 \"😀\"", "key up 0 \"😀\""}));
    // When the field accepts keystrokes, the clipboard is never touched.
    EXPECT_TRUE(log_of(*desktop, "clipboard").empty());
    // Pauses: 250 before, 3 x (15..29 + 40..69), 100 after, 100 before the check, 50 after clearing.
    EXPECT_GE(clock->elapsed(), std::chrono::milliseconds(250 + 3 * 55 + 100 + 100 + 50));
    // With these pauses the elapsed time must lie between 665 ms and 791 ms.
    EXPECT_LE(clock->elapsed(), std::chrono::milliseconds(250 + 3 * 97 + 100 + 100 + 50));
}

TEST(ElementActions, FieldThatRejectsKeysGetsThePasteAndTheClipboardComesBack) {
    ScopedDesktop desktop(desktop_test::from_json(R"({"front": "A", "clipboard": "old text",
        "applications": [{"name": "A", "pid": 50, "windows": [{"role": "AXWindow", "title": "W", "children": [
            {"id": "stubborn", "role": "AXTextField", "description": "Name", "accepts_typing": false}]}]}]})"));
    ScopedManualClock clock({.auto_advance = true});
    auto typed = detector::type_text_in_element_by_id("50", "AXTextField:Name", "Ada", detector::Secrecy::plain);
    EXPECT_EQ(typed, (detector::ActionOutcome{"Successfully typed 'Ada' via clipboard paste", true}));
    EXPECT_EQ(value_of(*desktop, "stubborn"), "Ada");
    // The text the clipboard held before ("old text") is put back after the paste.
    EXPECT_EQ(desktop->clipboard_text().value(), "old text");
    // Read the old text, write the typed text, write the old text back, then one more read.
    EXPECT_EQ(log_of(*desktop, "clipboard"),
              (std::vector<std::string>{"clipboard read", "clipboard write", "clipboard write", "clipboard read"}));
}

TEST(ElementActions, PasteLeavesTheTextOnAClipboardThatHeldNoText) {
    ScopedDesktop desktop(desktop_test::from_json(R"({"front": "A",
        "applications": [{"name": "A", "pid": 50, "windows": [{"role": "AXWindow", "title": "W", "children": [
            {"id": "stubborn", "role": "AXTextArea", "description": "Notes", "accepts_typing": false}]}]}]})"));
    ScopedManualClock clock({.auto_advance = true});
    EXPECT_TRUE(detector::type_text_in_element_by_id("50", "AXTextArea:Notes", "Hi", detector::Secrecy::plain).success);
    // The clipboard held no text beforehand, so nothing is restored and the typed text stays
    // there.
    EXPECT_EQ(desktop->clipboard_text().value(), "Hi");
}

// Keys and the paste go to the application in front: when that is not the
// element's own (here the press on the field brings another forward), nothing
// is typed or pasted anywhere and the typing fails.
TEST(ElementActions, TypingByPathSendsNothingWhileAnotherApplicationIsInFront) {
    // Pressing the field activates application B, whose focused field "other" would catch any
    // stray keys.
    ScopedDesktop desktop(desktop_test::from_json(R"({"front": "A", "clipboard": "old text", "applications": [
        {"name": "A", "pid": 50, "windows": [{"role": "AXWindow", "title": "W", "children": [
            {"id": "name", "role": "AXTextField", "description": "Name", "actions": ["AXPress", "AXFocus"],
             "on": {"AXPress": [{"activate": "B"}]}}]}]},
        {"name": "B", "pid": 51, "focused": "other", "windows": [{"role": "AXWindow", "title": "V", "children": [
            {"id": "other", "role": "AXTextField", "description": "Other"}]}]}]})"));
    ScopedManualClock clock({.auto_advance = true});
    EXPECT_EQ(detector::type_text_in_element_by_id("50", "AXTextField:Name", "Ada", detector::Secrecy::plain),
              (detector::ActionOutcome{"Failed to type text: application 50 is not in front", false}));
    EXPECT_TRUE(log_of(*desktop, "key").empty());
    EXPECT_EQ(log_of(*desktop, "clipboard"), std::vector<std::string>{});
    // "other" got no value and the clipboard still holds "old text", so nothing reached B.
    EXPECT_FALSE(desktop->stored("other", "AXValue").has_value());
    EXPECT_EQ(desktop->clipboard_text().value(), "old text");
}

// Focused-element typing sets the value through the accessibility API; no clock is installed for
// it.
TEST(ElementActions, FocusedElementTyping) {
    ScopedDesktop desktop(desktop_test::fixture("document_editor.json"));
    EXPECT_EQ(detector::type_text_in_focused_element("4201", "New body"),
              (detector::ActionOutcome{"Successfully typed 'New body' in text field using accessibility API", true}));
    EXPECT_EQ(value_of(*desktop, "body"), "New body");
    // An unparsable pid gives "Invalid PID: ..." here, worded differently from the click's "Failed
    // to parse PID".
    EXPECT_EQ(detector::type_text_in_focused_element("bad", "x"),
              (detector::ActionOutcome{"Invalid PID: invalid digit found in string", false}));

    // A second desktop whose focused element is a button rather than a text field.
    ScopedDesktop browser(desktop_test::from_json(R"({"front": "A", "applications": [{"name": "A", "pid": 51,
        "focused": "go", "windows": [{"role": "AXWindow", "children": [
            {"id": "go", "role": "AXButton", "title": "Go"}]}]}]})"));
    // A focused element that is not a text field is refused, and the message quotes its role.
    EXPECT_EQ(detector::type_text_in_focused_element("51", "x"),
              (detector::ActionOutcome{"Focused element is not a text field (role: \"AXButton\")", false}));
}

TEST(ElementActions, RandomActionDrawsFromTheEnabledElements) {
    ScopedDesktop desktop(desktop_test::fixture("dialog.json"));
    test_support::ScopedFixedRandom random(2);  // the third of the three buttons
    // "Save" is drawn because the fixed random value 2 selects the third enabled button.
    auto outcome = detector::pick_random_element_and_act("4301");
    EXPECT_EQ(outcome, (detector::ActionOutcome{"Successfully press AXButton 'Save' using AXPress", true}));
    // After that press the same pid reports no windows, so a second draw fails with this message.
    EXPECT_EQ(detector::pick_random_element_and_act("4301"),
              (detector::ActionOutcome{"No windows found in application", false}));
}

TEST(ElementActions, RandomActionDrawsFromAllWhenMostAreDisabled) {
    // Three free texts (listed, not actionable) and one button.
    ScopedDesktop desktop(desktop_test::from_json(R"({"front": "A", "applications": [{"name": "A", "pid": 50,
        "windows": [{"role": "AXWindow", "title": "W", "children": [
            {"role": "AXStaticText", "value": "First text"}, {"role": "AXStaticText", "value": "Second text"},
            {"role": "AXStaticText", "value": "Third text"}, {"role": "AXButton", "title": "Only"}]}]}]})"));
    // Fixed value 0 selects a static text, so the draw was made over all four listed elements, not
    // only the button.
    test_support::ScopedFixedRandom random(0);
    auto outcome = detector::pick_random_element_and_act("50");
    EXPECT_FALSE(outcome.success);
    // rfind at position 0 is a prefix test: only the start of the message is checked. Static texts
    // are reported under the role name STATIC_TEXT_MARKER.
    EXPECT_EQ(outcome.message.rfind("Failed to interact with STATIC_TEXT_MARKER 'First text'", 0), 0u);
}
