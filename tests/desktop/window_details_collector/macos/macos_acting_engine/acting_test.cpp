// Acting on applications by name: key notation, key presses, launching,
// clicking and typing with their fallbacks, and the diagnostics.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "chrome_automation/app_launcher.hpp"
#include "chrome_automation/diagnostics.hpp"
#include "installed_desktop.hpp"
#include "support/script_recorder.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_desktop.hpp"
#include "support/scoped_random.hpp"
#include "support/scoped_script_runner.hpp"
#include "window_details_collector/macos/macos_acting_engine/key_notation.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace acting = window_details_collector::macos::macos_acting_engine;
namespace pd = platform::desktop;
using acting::ActionOutcome;
using acting::KeyPress;
using test_support::ScopedManualClock;
using test_support::ScopedDesktop;

namespace {

// Builds a Modifiers set by adding each listed modifier in turn; keys with no modifiers are
// written as {} in the expectations instead of mods({}).
pd::Modifiers mods(std::initializer_list<pd::Modifier> list) {
    pd::Modifiers m;
    for (auto each : list) m.add(each);
    return m;
}

// Keeps only the log lines that start with "key ", so assertions see the key down and key up
// events in the order they were sent and ignore launch and activate entries.
std::vector<std::string> keys_logged(pd::SimulatedDesktop& desktop) {
    std::vector<std::string> lines;
    for (const auto& line : desktop.log())
        if (line.starts_with("key ")) lines.push_back(line);
    return lines;
}

// Finder is running and in front; Google Chrome and Visual Studio Code are listed with "running":
// false, so acting on them means launching first. The VS Code entry runs under the process name
// "Code", and Empty App appears only among the installed applications, with a bundle path and no
// windows.
const char* const launchable = R"({"front": "Finder", "applications": [
    {"name": "Finder", "pid": 10, "windows": [{"role": "AXWindow", "title": "Home"}]},
    {"name": "Google Chrome", "pid": 20, "running": false, "windows": [{"role": "AXWindow", "title": "New Tab",
        "children": [{"role": "AXTextField", "description": "Address and search bar"}]}]},
    {"name": "Visual Studio Code", "process": "Code", "pid": 30, "running": false, "windows": [
        {"role": "AXWindow", "title": "Welcome", "children": [{"role": "AXButton", "title": "Open Folder"}]}]}],
  "installed": [{"name": "Empty App", "bundle_path": "/Applications/Empty App.app"}]})";

}  // namespace

// Each case pairs a notation with its expected parse: key code, the character sent with it (empty
// for named keys such as enter or f5), and modifiers. Key and modifier names ignore case ("Cmd+S",
// "RETURN") and may contain spaces ("down arrow", "page up"). A single character with no table
// entry, such as "[" or "é", parses with no key code and is carried as that character.
TEST(KeyNotation, ParsesCombinationsAndSingleKeys) {
    const auto control = pd::primary_modifier;  // "cmd" on this platform
    struct Case {
        std::string key;
        core::Result<KeyPress> parsed;
    };
    // Errors name the part that failed. For "+" the text before the plus is empty, so the modifier
    // check reports an empty name. For "cmd+shift+" the main key after the last plus is empty and
    // is reported as an unknown key.
    for (const auto& c : std::vector<Case>{
             {"cmd+shift+t", KeyPress{17, "t", mods({control, pd::Modifier::shift})}},
             {"cmd+l", KeyPress{37, "l", mods({control})}},
             {"Cmd+S", KeyPress{1, "s", mods({control})}},
             {"ctrl+c", KeyPress{8, "c", mods({pd::Modifier::control})}},
             {"alt+shift+tab", KeyPress{48, "", mods({pd::Modifier::option, pd::Modifier::shift})}},
             {"cmd+f5", KeyPress{96, "", mods({control})}},
             {"enter", KeyPress{36, "", {}}},
             {"RETURN", KeyPress{36, "", {}}},
             {"down arrow", KeyPress{125, "", {}}},
             {"f5", KeyPress{96, "", {}}},
             {"home", KeyPress{115, "", {}}},
             {"cmd+home", KeyPress{115, "", mods({control})}},
             {"shift+End", KeyPress{119, "", mods({pd::Modifier::shift})}},
             {"ctrl+page up", KeyPress{116, "", mods({pd::Modifier::control})}},
             {"alt+pagedown", KeyPress{121, "", mods({pd::Modifier::option})}},
             {"cmd+left", KeyPress{123, "", mods({control})}},
             {"[", KeyPress{std::nullopt, "[", {}}},
             {"é", KeyPress{std::nullopt, "é", {}}},
             // A key alone outside the table is never typed letter by letter.
             {"insert", core::fail("Unknown key: insert")},
             {"Print Screen", core::fail("Unknown key: Print Screen")},
             {"Hyper+k", core::fail("Unknown modifier: Hyper")},
             {"+", core::fail("Unknown modifier: ")},
             // A main key outside the table is never typed letter by letter.
             {"cmd+Hme", core::fail("Unknown key: Hme")},
             {"cmd+shift+", core::fail("Unknown key: ")},
         }) {
        // Comparing whole Result values checks both success and the exact error text; the streamed
        // notation shows which case failed.
        EXPECT_EQ(acting::parse_key_notation(c.key), c.parsed) << c.key;
    }
}

TEST(PressKey, SendsTheParsedKeyToTheFrontApplication) {
    ScopedDesktop desktop(desktop_test::fixture("browser.json"));
    // The clock moves forward by itself as it is read, so waits inside the acting calls can end
    // without real time passing.
    ScopedManualClock clock({.auto_advance = true});
    EXPECT_EQ(acting::press_key_in_app("Browser", "cmd+shift+t"),
              (ActionOutcome{"Successfully pressed key: cmd+shift+t", true}));
    EXPECT_EQ(acting::press_key_in_app("Browser", "f5"), (ActionOutcome{"Successfully pressed key: f5", true}));
    // A notation that fails to parse returns the parse error unchanged as the message, with
    // success false.
    EXPECT_EQ(acting::press_key_in_app("Browser", "meta+x"), (ActionOutcome{"Unknown modifier: meta", false}));
    EXPECT_EQ(acting::press_key_in_app("Browser", "cmd+home"),
              (ActionOutcome{"Successfully pressed key: cmd+home", true}));
    // "homepage" is not "home": the main key must match a table entry whole, so this fails as an
    // unknown key.
    EXPECT_EQ(acting::press_key_in_app("Browser", "cmd+homepage"),
              (ActionOutcome{"Unknown key: homepage", false}));
    // Only the three successful presses appear, each as a down and an up event with the key code,
    // the quoted character when there is one, and the modifiers. The primary modifier is logged as
    // "control", and the modifier order in the log is "shift+control" whatever order the notation
    // used.
    EXPECT_EQ(
        keys_logged(*desktop),
        (std::vector<std::string>{"key down 17 \"t\" shift+control", "key up 17 \"t\" shift+control",
                                  "key down 96", "key up 96", "key down 115 control", "key up 115 control"}));
    // No running process named Nowhere, so the call fails at the PID lookup; the message is the
    // lookup's own text after the prefix "Failed to get PID: ".
    auto missing = acting::press_key_in_app("Nowhere", "enter");
    EXPECT_EQ(missing.message, "Failed to get PID: Failed to get PID for Nowhere (no running process with that name)");
}

// The alias "chrome" goes through the name table to "Google Chrome" for the launcher, as the first
// log entry shows. The success message still uses the name as given, and the launched application
// ends up in front.
TEST(Launch, AliasGoesThroughTheTableAndTheAppIsWaitedFor) {
    ScopedDesktop desktop(desktop_test::from_json(launchable));
    ScopedManualClock clock({.auto_advance = true});
    EXPECT_EQ(acting::launch_app_and_wait("chrome"), (ActionOutcome{"Application chrome launched successfully", true}));
    EXPECT_EQ(desktop->log().front(), "launch Google Chrome ok");
    EXPECT_EQ(desktop->front_application()->name, "Google Chrome");
    // An application that never shows elements still counts as launched.
    EXPECT_EQ(acting::launch_app_and_wait("Empty App"),
              (ActionOutcome{"Application Empty App launched successfully", true}));
}

// launch_app puts the launcher's text, trailing newline included, after "Failed to launch <name>:
// ". launch_app_and_wait adds "Failed to launch app: " in front of that whole message, so the two
// prefixes stack.
TEST(Launch, FailuresCarryTheLauncherText) {
    ScopedDesktop desktop(desktop_test::from_json(launchable));
    ScopedManualClock clock({.auto_advance = true});
    EXPECT_EQ(chrome_automation::launch_app("Nothing"),
              (chrome_automation::AutomationResult{
                  false, "Failed to launch Nothing: Unable to find application named 'Nothing'\n"}));
    EXPECT_EQ(acting::launch_app_and_wait("Nothing").message,
              "Failed to launch app: Failed to launch Nothing: Unable to find application named 'Nothing'\n");
}

TEST(Click, ByApplicationNameAndPath) {
    ScopedDesktop desktop(desktop_test::fixture("dialog.json"));
    ScopedManualClock clock({.auto_advance = true});
    // A role-and-title path "AXButton:Save" is resolved inside the named application's process.
    EXPECT_EQ(acting::find_and_click_element("Notes", "AXButton:Save"),
              (ActionOutcome{"Successfully clicked element", true}));
    // The same call a second time fails: after the first click, this fixture no longer offers a
    // Save button to find.
    EXPECT_EQ(acting::find_and_click_element("Notes", "AXButton:Save"),
              (ActionOutcome{"Could not find or interact with element 'AXButton:Save'", false}));
    // No process of that name: no fallback to whatever is in front.
    EXPECT_EQ(acting::find_and_click_element("Ghost", "AXButton:Save").message,
              "Failed to get PID: Failed to get PID for Ghost (no running process with that name)");
}

// A has a settable Name field, a Fixed field whose value cannot be set, and the Go button in
// focus. B has no windows at all.
TEST(TypeInApp, PathFocusedFieldAndKeyFallback) {
    ScopedDesktop desktop(desktop_test::from_json(R"({"front": "A", "applications": [
        {"name": "A", "pid": 60, "focused": "go", "windows": [{"role": "AXWindow", "title": "W", "children": [
            {"id": "name", "role": "AXTextField", "description": "Name"},
            {"id": "fixed", "role": "AXTextField", "description": "Fixed", "value_settable": false},
            {"id": "go", "role": "AXButton", "title": "Go"}]}]},
        {"name": "B", "pid": 61, "windows": []}]})"));
    ScopedManualClock clock({.auto_advance = true});
    // With a path, the element is focused first and the text is then typed into it; the message
    // says "keyboard events".
    EXPECT_EQ(acting::type_text_in_app("A", "Ada", std::string("AXTextField:Name"), acting::Secrecy::plain),
              (ActionOutcome{"Successfully typed 'Ada' using keyboard events", true}));
    // Focus on a button: the focused-field write fails, keys go to A in front.
    ASSERT_TRUE(desktop->set_attribute(desktop->find("go").value(), "AXFocused", true));
    EXPECT_EQ(acting::type_text_in_app("A", "x", std::nullopt, acting::Secrecy::plain),
              (ActionOutcome{"Successfully typed 'x' using keyboard input", true}));
    // B has no field in focus: its keys change nothing, but they go to B.
    EXPECT_EQ(acting::type_text_in_app("B", "x", std::nullopt, acting::Secrecy::plain),
              (ActionOutcome{"Successfully typed 'x' using keyboard input", true}));
    // Typing into B brought B to the front even though no field received the keys.
    EXPECT_EQ(desktop->front_application()->name, "B");
    // A path that matches nothing stops the call at the focus step. The lookup's message follows
    // "Failed to focus element before typing: ".
    EXPECT_EQ(acting::type_text_in_app("A", "x", std::string("AXButton:Missing"), acting::Secrecy::plain).message,
              "Failed to focus element before typing: No element with ID 'AXButton:Missing' could be found");
}

// The focused element is a button, so typing falls back to key events, which
// go only to the named application, brought to the front when it is not there.
TEST(TypeInApp, KeyFallbackKnowsTheApplicationInFrontByItsAlias) {
    // Each case holds the alias as a caller writes it, the application name used by the fixture
    // and the front check, and the process name the application runs under.
    struct Case {
        std::string alias, app, process;
    };
    for (const auto& c : std::vector<Case>{{"chrome", "Google Chrome", "Google Chrome"},
                                           {"vscode", "Visual Studio Code", "Code"},
                                           {"teams", "Microsoft Teams", "Microsoft Teams"}}) {
        // The second application's name and process are filled in per case, so one template serves
        // all three aliases.
        nlohmann::json fixture = nlohmann::json::parse(R"({"applications": [
            {"name": "Finder", "pid": 10, "windows": []},
            {"pid": 20, "focused": "go", "windows": [{"role": "AXWindow", "title": "W", "children": [
                {"id": "go", "role": "AXButton", "title": "Go"}]}]}]})");
        // The aliased application starts in front, so the first call needs no activation.
        fixture["front"] = c.app;
        fixture["applications"][1]["name"] = c.app;
        fixture["applications"][1]["process"] = c.process;
        ScopedDesktop desktop(desktop_test::from_json(fixture.dump()));
        ScopedManualClock clock({.auto_advance = true});
        EXPECT_EQ(acting::type_text_in_app(c.alias, "x", std::nullopt, acting::Secrecy::plain),
                  (ActionOutcome{"Successfully typed 'x' using keyboard input", true}))
            << c.alias;
        // No activation was logged: the application in front was recognised under the alias, even
        // where its process name (Code) differs from both the alias and the application name.
        EXPECT_EQ(std::ranges::count(desktop->log(), "activate " + c.app + " ok"), 0) << c.alias;
        // With Finder in front, the second call has to bring the application forward itself.
        desktop->bring_to_front("Finder");
        EXPECT_EQ(acting::type_text_in_app(c.alias, "y", std::nullopt, acting::Secrecy::plain),
                  (ActionOutcome{"Successfully typed 'y' using keyboard input", true}))
            << c.alias;
        // Exactly one activation, from the second call only.
        EXPECT_EQ(std::ranges::count(desktop->log(), "activate " + c.app + " ok"), 1) << c.alias;
        // Both texts reached the keyboard as key code 0 with the character and no modifiers, one
        // down/up pair per call.
        EXPECT_EQ(keys_logged(*desktop), (std::vector<std::string>{"key down 0 \"x\"", "key up 0 \"x\"",
                                                                   "key down 0 \"y\"", "key up 0 \"y\""}))
            << c.alias;
    }
}

// The named application is behind another one whose field has the focus. Each
// call brings it forward first, so the text lands in it; one that stays behind
// fails the call, and nothing reaches the application in front.
TEST(ActingInTheNamedApplication, TypingAndKeysLandInItOrTheCallFails) {
    // ACTIVATES is replaced per run with whether Notes comes forward when asked. Chat is in front
    // with its Message field focused. In Notes, the focused Body field cannot be set by value, but
    // Title can.
    const std::string fixture = R"({"front": "Chat", "applications": [
        {"name": "Chat", "pid": 70, "focused": "message", "windows": [{"role": "AXWindow", "title": "C",
            "children": [{"id": "message", "role": "AXTextField", "description": "Message"}]}]},
        {"name": "Notes", "pid": 71, "activates": ACTIVATES, "focused": "body", "windows": [{"role": "AXWindow",
            "title": "N", "children": [
                {"id": "body", "role": "AXTextField", "description": "Body", "value_settable": false},
                {"id": "title", "role": "AXTextField", "description": "Title"}]}]}]})";
    struct Case {
        const char* name;
        // Runs one acting call against the fresh desktop of the current run.
        std::function<ActionOutcome()> act;
        const char* landed_in;  // the Notes field holding the text when Notes comes forward
        const char* text;
        // succeeded is the expected outcome when Notes comes forward, refused the one when it
        // stays behind.
        ActionOutcome succeeded, refused;
    };
    // The second case names the application in lower case; its refusal message repeats the name
    // exactly as given.
    const Case cases[] = {
        {"typing into an element", [] { return acting::type_text_in_app("Notes", "Ada", std::string("AXTextField:Title"), acting::Secrecy::plain); },
         "title", "Ada", {"Successfully typed 'Ada' using keyboard events", true},
         {"Failed to type text: Notes could not be brought to the front", false}},
        {"typing into the focused field", [] { return acting::type_text_in_app("notes", "Bob", std::nullopt, acting::Secrecy::plain); },
         "body", "Bob", {"Successfully typed 'Bob' using keyboard input", true},
         {"Failed to type text: notes could not be brought to the front", false}},
        {"pressing a key", [] { return acting::press_key_in_app("Notes", "x"); }, "body", "x",
         {"Successfully pressed key: x", true}, {"Failed to press key: Notes could not be brought to the front", false}},
    };
    for (const Case& c : cases) {
        for (const bool activates : {true, false}) {
            SCOPED_TRACE(fmt::format("{}, {}", c.name, activates ? "comes forward" : "stays behind"));
            std::string json = fixture;
            // 9 is the length of "ACTIVATES", which is replaced by a JSON boolean.
            json.replace(json.find("ACTIVATES"), 9, activates ? "true" : "false");
            ScopedDesktop desktop(desktop_test::from_json(json));
            ScopedManualClock clock({.auto_advance = true});
            EXPECT_EQ(c.act(), activates ? c.succeeded : c.refused);
            // In both runs Chat's Message field never gets a stored value, so no text went to the
            // application that was in front at the start.
            EXPECT_FALSE(desktop->stored("message", "AXValue").has_value()) << "typed into the front application";
            if (activates) {
                // Body cannot be set by value, so text stored there came in through key events
                // sent after Notes was in front.
                EXPECT_EQ(std::get<std::string>(desktop->stored(c.landed_in, "AXValue").value()), c.text);
                EXPECT_EQ(desktop->front_application()->name, "Notes");
            } else {
                // When Notes stays behind, not a single key event is sent and Chat remains in
                // front.
                EXPECT_TRUE(keys_logged(*desktop).empty());
                EXPECT_EQ(desktop->front_application()->name, "Chat");
            }
        }
    }
}

// Keys go into the element with the focus, whichever element was aimed at. A
// text is secret when the aimed or the focused element is a secure field as the
// step begins (types_into_secure_field); after the focus attempt typing is
// refused where a secure field's text would go elsewhere, or plain text into a
// secure field. A secret never reaches an ordinary field nor the clipboard.
TEST(TypeInApp, WhereTheKeysLandDecidesTheirSecrecy) {
    // FOCUS is replaced per case with the id of the element holding the focus. Pressing Jump moves
    // the focus into the Password field. Note has no actions and cannot be set. Password and PIN
    // are secure fields, and PIN has no actions.
    const std::string fixture = R"({"front": "Bank", "applications": [
        {"name": "Bank", "pid": 80, "focused": "FOCUS", "windows": [{"role": "AXWindow", "title": "Sign in",
            "children": [
                {"id": "label", "role": "AXStaticText", "title": "Password"},
                {"id": "go", "role": "AXButton", "title": "Go"},
                {"id": "jump", "role": "AXButton", "title": "Jump", "on": {"AXPress": [{"focus": "password"}]}},
                {"id": "note", "role": "AXTextField", "description": "Note", "actions": [], "value_settable": false},
                {"id": "user", "role": "AXTextField", "description": "User"},
                {"id": "password", "role": "AXTextField", "subrole": "AXSecureTextField", "description": "Password"},
                {"id": "pin", "role": "AXTextField", "subrole": "AXSecureTextField", "description": "PIN",
                 "actions": []}]}]}]})";
    struct Case {
        const char* aimed;  // a path; empty: the focused element
        const char* focus;
        bool secret;
        const char* landed_in;  // none: refused
    };
    // Aiming at a label, a button or Note leaves the focus where it was, so the keys land in the
    // focused field. Aiming at Password moves the focus there. PIN cannot be focused, so its
    // secret would go to another field and is refused. Jump starts out plain, but pressing it
    // moves the focus into Password, so plain text would enter a secure field and is refused.
    const Case cases[] = {
        {"STATIC_TEXT_MARKER:Password", "password", true, "password"},
        {"AXButton:Go", "password", true, "password"},
        {"AXTextField:Note", "password", true, "password"},
        {"", "password", true, "password"},
        {"AXTextField:Password", "user", true, "password"},
        {"AXTextField:PIN", "user", true, nullptr},
        {"AXTextField:PIN", "password", true, nullptr},
        {"AXButton:Jump", "user", false, nullptr},
        {"STATIC_TEXT_MARKER:Password", "user", false, "user"},
        {"", "user", false, "user"},
    };
    // A distinctive text, so the substring search below finds it only where it was typed.
    const std::string text = "Pw-lands-4471";
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("aimed at '{}', focus in {}", c.aimed, c.focus));
        std::string json = fixture;
        // 5 is the length of "FOCUS".
        json.replace(json.find("FOCUS"), 5, c.focus);
        ScopedDesktop desktop(desktop_test::from_json(json));
        // The clipboard is set beforehand so the final check shows typing left it unchanged,
        // secret or not.
        ASSERT_TRUE(desktop->set_clipboard_text("earlier"));
        ScopedManualClock clock({.auto_advance = true});
        // An empty aimed path means no path, which targets the focused element.
        const auto path = *c.aimed ? std::optional<std::string>(c.aimed) : std::nullopt;
        // Secrecy is decided from the state before typing, so it reflects the element aimed at and
        // the focus as they are at the start.
        EXPECT_EQ(acting::types_into_secure_field("Bank", path), c.secret);
        const auto typed = acting::type_text_in_app(
            "Bank", text, path, c.secret ? acting::Secrecy::secret : acting::Secrecy::plain);
        EXPECT_EQ(typed.success, c.landed_in != nullptr) << typed.message;
        if (!c.landed_in) {
            // Every refusal is reported with the prefix "Not typing: ".
            EXPECT_TRUE(typed.message.starts_with("Not typing: ")) << typed.message;
        }
        // Each field is checked both ways: only landed_in holds the text, and after a refusal none
        // of them does.
        for (const char* field : {"note", "user", "password", "pin"}) {
            const auto value = desktop->stored(field, "AXValue");
            const bool holds = value && std::get<std::string>(*value).find(text) != std::string::npos;
            EXPECT_EQ(holds, c.landed_in && std::string_view(field) == c.landed_in) << field;
        }
        EXPECT_EQ(desktop->clipboard_text().value(), "earlier");
    }
}

TEST(TypeInApp, WordDocumentTextGoesToTheScriptAsAnArgument) {
    ScopedDesktop desktop(desktop_test::fixture("browser.json"));
    // With no script runner installed, the Word path fails with the platform message, whatever
    // application name is given.
    EXPECT_EQ(acting::type_text_in_app("Anything", "He said \"hi\"\n", std::string("word_document_content"), acting::Secrecy::plain),
              (ActionOutcome{"Failed to insert text in Word: AppleScript is not available on this platform", false}));
    // The recorder captures each script and its arguments and returns its reply field;
    // ScopedScriptRunner installs it only for the rest of this test.
    test_support::ScriptRecorder scripts;
    test_support::ScopedScriptRunner installed(&scripts);
    EXPECT_EQ(acting::type_text_in_app("Anything", "He said \"hi\"\n", std::string("word_document_content"), acting::Secrecy::plain),
              (ActionOutcome{"Successfully inserted 'He said \"hi\"\n' into Word", true}));
    ASSERT_EQ(scripts.calls.size(), 1u);
    // The text does not appear in the script source. It arrives only as an argument, so its quotes
    // and newline need no escaping.
    EXPECT_EQ(scripts.calls[0].script.find("He said"), std::string::npos);
    EXPECT_EQ(scripts.calls[0].arguments, std::vector<std::string>{"He said \"hi\"\n"});
    // A reply starting with "error:" turns into a failure carrying the reply after "Failed to
    // insert text in Word: ".
    scripts.reply = std::string("error: no document");
    EXPECT_EQ(acting::insert_text_in_word("x"), core::Result<std::string>(core::fail(
                                                    "Failed to insert text in Word: error: no document")));
}

TEST(Diagnostics, ListAndActOnALaunchedApplication) {
    ScopedDesktop desktop(desktop_test::fixture("dialog.json"));
    ScopedManualClock clock({.auto_advance = true});
    auto listed = chrome_automation::get_app_actionable_elements("Notes");
    EXPECT_TRUE(listed.success);
    // The listing numbers each entry and shows its role, a check mark and its title; Save is the
    // third entry in this fixture.
    EXPECT_NE(listed.message.find("3. [AXButton ✓] Save"), std::string::npos);
    test_support::ScopedFixedRandom random(1);  // the second button, which takes only a click
    // The result names the action performed, AXClick, along with the element's role and title.
    EXPECT_EQ(chrome_automation::perform_random_app_action("Notes"),
              (chrome_automation::AutomationResult{true, "Successfully click AXButton 'Cancel' using AXClick"}));
    // The process is looked up under the name the application was launched as.
    EXPECT_TRUE(chrome_automation::get_app_actionable_elements("notes").success);
}

TEST(Diagnostics, AnAliasLaunchesTheApplicationAndFindsItsProcess) {
    ScopedDesktop desktop(desktop_test::from_json(launchable));
    ScopedManualClock clock({.auto_advance = true});
    // Asking by alias launches Google Chrome first, as the log confirms, and then lists the
    // elements of its process.
    auto listed = chrome_automation::get_app_actionable_elements("chrome");
    EXPECT_TRUE(listed.success) << listed.message;
    EXPECT_NE(listed.message.find("Browser address and search bar"), std::string::npos) << listed.message;
    EXPECT_EQ(desktop->log().front(), "launch Google Chrome ok");
    test_support::ScopedFixedRandom random(0);
    // Once Chrome is running, the capitalised alias finds its process too, and a random action on
    // it succeeds.
    EXPECT_TRUE(chrome_automation::perform_random_app_action("Chrome").success);
    // The process runs under a name of its own, not the application's.
    auto editor = chrome_automation::get_app_actionable_elements("vscode");
    EXPECT_TRUE(editor.success) << editor.message;
    EXPECT_NE(editor.message.find("Open Folder"), std::string::npos) << editor.message;
}
