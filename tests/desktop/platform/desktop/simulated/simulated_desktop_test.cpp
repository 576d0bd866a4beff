// The simulated desktop as a desktop layer: snapshot and live reads, scripted
// responses to actions, notifications, keys, clipboard, launching.
#include <errno.h>
#include <gtest/gtest.h>

#include "installed_desktop.hpp"
#include "platform/desktop/simulated/user_script.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace pd = platform::desktop;
using desktop_test::fixture;

namespace {

// Returns the text in a read, or "<absent>" when as_text finds none, so a failed expectation names
// the missing value instead of dereferencing null.
std::string text_of(const pd::Read& read) {
    const std::string* s = pd::as_text(read);
    return s ? *s : "<absent>";
}

// Reads an application's AXWindows; an error or a read that is not a list gives an empty vector,
// which the tests use to count open windows.
std::vector<pd::Element> windows_of(pd::Desktop& desktop, std::int32_t pid) {
    auto read = desktop.attribute(desktop.application(pid), "AXWindows");
    const auto* list = pd::as_elements(read);
    return list ? *list : std::vector<pd::Element>{};
}

}  // namespace

TEST(SimulatedDesktop, SnapshotAnswersFetchedAttributesFromTheBatchAndOthersLive) {
    auto desktop = fixture("browser.json");
    auto address = desktop->find("address").value();
    auto window = windows_of(*desktop, 4101).at(0);
    const std::vector<std::string> attributes{"AXRole", "AXValue"};
    // AXRole and AXValue are the only attributes fetched into the batch; other attributes read
    // through a batched element go to the live tree.
    auto root = desktop->snapshot(window, attributes, 10).value();
    ASSERT_NE(root.snapshot(), nullptr);

    // Find the address field inside the batch.
    std::vector<pd::Element> stack{root};
    std::optional<pd::Element> batched;
    while (!stack.empty()) {
        auto e = stack.back();
        stack.pop_back();
        // The walk compares each batched element with the live address element and keeps the
        // match, so the test relies on an element comparing equal across its batched and live
        // forms.
        if (e == address) batched = e;
        auto children = desktop->attribute(e, "AXChildren");
        if (const auto* list = pd::as_elements(children))
            stack.insert(stack.end(), list->begin(), list->end());
    }
    // The field must be found, and it must be the batched copy rather than a live element.
    ASSERT_TRUE(batched && batched->snapshot());

    // Changing the live value after the snapshot shows which reads come from the batch and which
    // from the live tree.
    ASSERT_TRUE(desktop->set_attribute(address, "AXValue", std::string("https://other.test/")));
    EXPECT_EQ(text_of(desktop->attribute(*batched, "AXValue")), "https://example.test/");  // the batch
    EXPECT_EQ(text_of(desktop->attribute(batched->live(), "AXValue")), "https://other.test/");
    EXPECT_EQ(text_of(desktop->attribute(*batched, "AXDescription")), "Address and search bar");  // not fetched
    EXPECT_FALSE(desktop->attribute(*batched, "AXTitle"));  // read live: the field has none
    auto parent = desktop->attribute(*batched, "AXParent");
    ASSERT_TRUE(pd::as_element(parent));
    // A parent read through a batched element yields an element that can itself be read, here the
    // toolbar holding the field.
    EXPECT_EQ(text_of(desktop->attribute(*pd::as_element(parent), "AXRole")), "AXToolbar");
}

TEST(SimulatedDesktop, SecureFieldValueIsNeverGivenOut) {
    auto desktop = fixture("document_editor.json");
    auto password = desktop->find("password").value();
    // A secure field refuses its value with no_value when read live and also when read through a
    // snapshot that asked for AXValue.
    EXPECT_EQ(desktop->attribute(password, "AXValue").error(), pd::ErrorCode::no_value);
    const std::vector<std::string> attributes{"AXValue"};
    auto batch = desktop->snapshot(password, attributes, 0).value();
    EXPECT_FALSE(desktop->attribute(batch, "AXValue"));
    // Typing into it still works, and the log does not show the characters.
    ASSERT_TRUE(desktop->perform_action(password, "AXFocus"));
    ASSERT_TRUE(desktop->post_key({.down = true, .key_code = 0, .text = "x", .modifiers = {}}));
    // The stored value, read past the refusal, shows the typed character was appended to the
    // field's value.
    EXPECT_EQ(std::get<std::string>(desktop->stored("password", "AXValue").value()), "hunter2-secretx");
    EXPECT_EQ(desktop->log().back(), "key down 0 \"•\"");
}

TEST(SimulatedDesktop, ActionsFollowTheFixtureScriptAndNotifyObservers) {
    auto desktop = fixture("dialog.json");
    std::vector<std::string> seen;
    // The observer on process 4301 records each notification name, so the list below shows that
    // only the window closing by save reached it.
    ASSERT_TRUE(desktop->add_observer(4301, {"AXUIElementDestroyed"},
                                      [&](const pd::Element&, const std::string& n) { seen.push_back(n); }));
    auto cancel = desktop->find("cancel").value();
    // In the fixture, cancel answers AXClick but refuses AXPress with action_unsupported; the
    // click leaves the window open, while pressing save closes it.
    EXPECT_EQ(desktop->perform_action(cancel, "AXPress").error(), pd::ErrorCode::action_unsupported);
    EXPECT_TRUE(desktop->perform_action(cancel, "AXClick"));
    EXPECT_EQ(windows_of(*desktop, 4301).size(), 1u);
    EXPECT_TRUE(desktop->perform_action(desktop->find("save").value(), "AXPress"));
    EXPECT_TRUE(windows_of(*desktop, 4301).empty());
    EXPECT_EQ(seen, std::vector<std::string>{"AXUIElementDestroyed"});
    // The log lists every action in order, refusals included, with the element's fixture id and
    // the outcome.
    EXPECT_EQ(desktop->log(), (std::vector<std::string>{"action AXPress cancel unsupported", "action AXClick cancel ok",
                                                        "action AXPress save ok"}));
}

TEST(SimulatedDesktop, PressingSetsValuesAndTogglesCheckBoxes) {
    auto desktop = fixture("browser.json");
    ASSERT_TRUE(desktop->perform_action(desktop->find("submit").value(), "AXPress"));
    EXPECT_EQ(text_of(desktop->attribute(desktop->find("status").value(), "AXValue")), "Thanks for signing up");
    auto subscribe = desktop->find("subscribe").value();
    ASSERT_TRUE(desktop->perform_action(subscribe, "AXPress"));
    // Pressing the check box stores its AXValue as a Number of 1.0, not as text, so std::get must
    // ask for pd::Number.
    EXPECT_EQ(std::get<pd::Number>(desktop->stored("subscribe", "AXValue").value()).value, 1.0);
}

TEST(SimulatedDesktop, TypingGoesToTheFocusedFieldOfTheFrontApplication) {
    auto desktop = fixture("browser.json");
    auto email = desktop->find("email").value();
    ASSERT_TRUE(desktop->perform_action(email, "AXFocus"));
    // One-, two- and four-byte characters are each typed as a key down and up; the delete key then
    // removes the whole last character, all four bytes, leaving "hé".
    for (const char* ch : {"h", "é", "😀"}) {
        ASSERT_TRUE(desktop->post_key({.down = true, .key_code = 0, .text = ch, .modifiers = {}}));
        ASSERT_TRUE(desktop->post_key({.down = false, .key_code = 0, .text = ch, .modifiers = {}}));
    }
    ASSERT_TRUE(pd::press_key(*desktop, pd::key_code::delete_key, {}));
    EXPECT_EQ(text_of(desktop->attribute(email, "AXValue")), "hé");
    ASSERT_TRUE(desktop->set_clipboard_text("!"));
    // With the primary modifier held, key v pastes the clipboard text at the end of the focused
    // field.
    ASSERT_TRUE(pd::press_key(*desktop, pd::key_code::v, pd::Modifiers{}.add(pd::primary_modifier)));
    EXPECT_EQ(text_of(desktop->attribute(email, "AXValue")), "hé!");
    // Another application in front gets the keys instead.
    desktop->bring_to_front("Nobody");
    ASSERT_TRUE(desktop->post_key({.down = true, .key_code = 0, .text = "z", .modifiers = {}}));
    EXPECT_EQ(text_of(desktop->attribute(email, "AXValue")), "hé!");
}

// Typing changes a field's value where it is while nothing else holds the
// field's attributes; a snapshot taken in between keeps the value it saw.
TEST(SimulatedDesktop, ASnapshotKeepsTheValueItSawWhileTypingGoesOn) {
    auto desktop = fixture("browser.json");
    auto email = desktop->find("email").value();
    ASSERT_TRUE(desktop->perform_action(email, "AXFocus"));
    // ASSERT_TRUE inside this void lambda only returns from the lambda, so a failed key post is
    // reported but the test body goes on.
    const auto type = [&](const char* ch) {
        ASSERT_TRUE(desktop->post_key({.down = true, .key_code = 0, .text = ch, .modifiers = {}}));
    };
    type("a");
    const std::vector<std::string> attributes{"AXValue"};
    const auto batched = desktop->snapshot(email, attributes, 0).value();
    type("b");
    ASSERT_TRUE(pd::press_key(*desktop, pd::key_code::delete_key, {}));
    type("c");
    // The batch taken after "a" still reads "a", although b was typed, deleted and c typed after
    // it; the live field reads "ac".
    EXPECT_EQ(text_of(desktop->attribute(batched, "AXValue")), "a");
    EXPECT_EQ(text_of(desktop->attribute(email, "AXValue")), "ac");
    const auto later = desktop->snapshot(email, attributes, 0).value();
    type("d");
    EXPECT_EQ(text_of(desktop->attribute(later, "AXValue")), "ac");
    EXPECT_EQ(text_of(desktop->attribute(email, "AXValue")), "acd");
}

TEST(SimulatedDesktop, FrontWindowInstalledApplicationsAndLaunching) {
    auto desktop = fixture("browser.json");
    auto front = desktop->front_window().value();
    EXPECT_EQ(front.app_name, "Browser");
    EXPECT_EQ(front.title, "Example Domain");
    EXPECT_EQ(front.process_id, 4101u);

    // The fixture lists Browser as its one installed application, so the added entry comes second
    // and the list holds two.
    desktop->add_installed({"Calculator", "/Applications/Calculator.app", std::nullopt, std::nullopt});
    auto installed = desktop->installed_applications().value();
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[0].name, "Browser");
    EXPECT_EQ(installed[1].bundle_path, "/Applications/Calculator.app");

    // A launched application comes to the front, and looking up its process name must give the
    // same pid as the front application.
    ASSERT_TRUE(desktop->launch("Calculator"));
    EXPECT_EQ(desktop->front_application()->name, "Calculator");
    EXPECT_EQ(desktop->pid_of_process("Calculator"), desktop->front_application()->pid);
    auto failed = desktop->launch("No Such App");
    ASSERT_FALSE(failed);
    // The refusal text ends in a newline, which the comparison requires.
    EXPECT_EQ(failed.error().text, "Unable to find application named 'No Such App'\n");
    EXPECT_EQ(desktop->pid_of_process("Browser"), 4101);
    EXPECT_FALSE(desktop->pid_of_process("no-such-process-name"));
    // A real process of this machine (this test's own) is nothing it could act on.
    EXPECT_FALSE(desktop->pid_of_process(program_invocation_short_name));

    // activate brings a running application back to the front, and fails for a pid no application
    // has, such as 999.
    ASSERT_TRUE(desktop->activate(4101));
    EXPECT_EQ(desktop->front_application()->name, "Browser");
    EXPECT_FALSE(desktop->activate(999));
}

TEST(SimulatedDesktop, AnApplicationThatStaysBehindIsNotActivated) {
    // B is running but marked not to come forward, so its activation request succeeds while A
    // stays in front and a refusal is logged; C is not running, so activate fails and logs
    // nothing.
    auto desktop = desktop_test::from_json(R"({"front": "A", "applications": [{"name": "A", "pid": 1},
        {"name": "B", "pid": 2, "activates": false}, {"name": "C", "pid": 3, "running": false}]})");
    EXPECT_TRUE(desktop->activate(2)) << "the request is made";
    EXPECT_EQ(desktop->front_application()->name, "A");
    EXPECT_FALSE(desktop->activate(3)) << "not running";
    EXPECT_EQ(desktop->log(), std::vector<std::string>{"activate B refused"});
}

TEST(SimulatedDesktop, EmptyDesktopHasNothingInFront) {
    pd::SimulatedDesktop desktop;
    EXPECT_FALSE(desktop.front_application());
    EXPECT_FALSE(desktop.front_window());
    // With no applications, reading AXWindows of any pid fails, and reading the clipboard succeeds
    // but holds no text.
    EXPECT_FALSE(desktop.attribute(desktop.application(1), "AXWindows"));
    EXPECT_TRUE(desktop.clipboard_text().value() == std::nullopt);
}

// A fixture id names the earliest element still open that carries it: a
// window opened a second time brings its ids again, and closing the first
// hands them to the second.
TEST(SimulatedDesktop, AnIdNamesTheEarliestOpenElementThatCarriesIt) {
    auto desktop = desktop_test::from_json(R"({"front": "Notes", "applications": [{"name": "Notes", "pid": 4401,
        "windows": [{"role": "AXWindow", "title": "Main", "children": [
            {"id": "open", "role": "AXButton", "title": "Open", "on": {"AXPress": [{"open_window":
                {"role": "AXWindow", "title": "Sheet", "children": [
                    {"id": "close", "role": "AXButton", "title": "Close", "on": {"AXPress": [{"close_window": true}]}}]}}]}}]}]}]})");
    // Each press of open adds a Sheet window with a button carrying the id close; after two
    // presses the application has three windows.
    ASSERT_TRUE(desktop->perform_action(desktop->find("open").value(), "AXPress"));
    const auto first = desktop->find("close").value();
    ASSERT_TRUE(desktop->perform_action(desktop->find("open").value(), "AXPress"));
    EXPECT_EQ(desktop->find("close"), first) << "the earlier sheet's button";
    EXPECT_EQ(windows_of(*desktop, 4401).size(), 3u);

    // Closing the first sheet hands the close id to the second sheet's button, which find then
    // returns.
    ASSERT_TRUE(desktop->perform_action(first, "AXPress"));
    const auto second = desktop->find("close");
    ASSERT_TRUE(second);
    EXPECT_NE(*second, first) << "the sheet still open";
    ASSERT_TRUE(desktop->perform_action(*second, "AXPress"));
    // Once both sheets are closed no element carries the id, while open still names the main
    // window's button.
    EXPECT_FALSE(desktop->find("close"));
    EXPECT_EQ(windows_of(*desktop, 4401).size(), 1u);
    EXPECT_TRUE(desktop->find("open"));
}

// A fault is told by its place in the file, in the loader's own words.
TEST(SimulatedDesktop, BrokenFixturesAreRefusedNamingTheirPlace) {
    struct Case {
        std::string text, refusal;
    };
    // Each refusal gives its place in one of three ways: line and column for a JSON syntax error,
    // a path through applications, windows, children and on for bad content, or nothing for a
    // fault in the whole file.
    for (const auto& c : {
             Case{"{", "invalid fixture at line 1, column 2: not JSON"},
             Case{"{\n  \"front\": \"A\",\n  \"trusted\": tru\n}", "invalid fixture at line 3, column 17: not JSON"},
             Case{"[]", "invalid fixture: the fixture must be an object"},
             Case{R"({"front": "Missing"})", "invalid fixture: front application not found: Missing"},
             Case{R"({"applications": [{"pid": 1}]})", "invalid fixture at applications[0]: an application needs a \"name\""},
             Case{R"({"applications": [{"name": "A", "pid": "7"}]})",
                  "invalid fixture at applications[0]: \"pid\" must be a whole number"},
             Case{R"({"applications": [{"name": "A", "windows": {}}]})",
                  "invalid fixture at applications[0]: \"windows\" must be a list"},
             Case{R"({"applications": [{"name": "A", "windows": [{}, {"children": [{"actions": "AXPress"}]}]}]})",
                  "invalid fixture at applications[0].windows[1].children[0]: \"actions\" must be a list of texts"},
             Case{R"({"applications": [{"name": "A", "windows": [{"on": {"AXPress": [{"focus": "x"}, {"jump": 1}]}}]}]})",
                  "invalid fixture at applications[0].windows[0].on.AXPress[1]: unknown effect (known: set, focus, "
                  "open_window, close_window, activate)"},
             Case{R"({"applications": [{"name": "A", "windows": [{"value_settable": 1}]}]})",
                  "invalid fixture at applications[0].windows[0]: \"value_settable\" must be true or false"},
             Case{R"({"installed": [{"name": 3}]})", "invalid fixture at installed[0]: \"name\" must be a text"},
             Case{R"({"trusted": "yes"})", "invalid fixture: \"trusted\" must be true or false"},
         }) {
        auto loaded = pd::SimulatedDesktop::from_json_text(c.text);
        // ASSERT rather than EXPECT, so error() is never read from a load that succeeded.
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_EQ(loaded.error(), c.refusal) << c.text;
    }
}

// An element tree nested thousands deep is refused by the parse, before the
// loader's walk could run the stack out.
TEST(SimulatedDesktop, ADeeplyNestedFixtureIsRefused) {
    // Five thousand nested groups go far past the 256-level limit named in the refusal; every
    // bracket is closed, so depth alone is the fault.
    std::string deep = R"({"applications": [{"name": "A", "windows": [)";
    for (int level = 0; level < 5000; ++level) deep += R"({"role": "AXGroup", "children": [)";
    for (int level = 0; level < 5000; ++level) deep += "]}";
    deep += "]}]}";
    auto loaded = pd::SimulatedDesktop::from_json_text(deep);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "invalid fixture: JSON nested deeper than 256 levels");
}

namespace {

// A played user script reaches observers and the key hook as a user's work
// would: a notification per focus move and typed character, every key press
// and release (modifier keys as keys of their own), and the front switch.
TEST(SimulatedDesktop, AUserScriptIsPlayedAsAUsersWork) {
    auto desktop = fixture("note_editor.json");
    std::vector<std::string> seen;
    // Notifications and key hook events go into one list, so the order in which they interleave
    // can be checked.
    ASSERT_TRUE(desktop->add_observer(4501, {"AXFocusedUIElementChanged", "AXValueChanged"},
                                      [&](const pd::Element&, const std::string& name) { seen.push_back(name); }));
    ASSERT_TRUE(desktop->add_key_hook([&](const pd::KeyHookEvent& key) {
        seen.push_back((key.press ? "down " : "up ") + std::to_string(key.key_code));
    }));
    const auto script = test_support::read_file(test_support::suite_dir("desktop") / "fixtures" / "note_editor_user_actions.json");
    ASSERT_TRUE(pd::play_user_script(*desktop, script));
    // The last key pair wraps a second key inside one held down and brings no AXValueChanged, in
    // line with the typed-nothing message below; the closing focus notification comes with the
    // switch to Browser.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "AXFocusedUIElementChanged",
                        "AXValueChanged", "down 0", "up 0",
                        "AXValueChanged", "down 11", "up 11",
                        "AXValueChanged", "down 8", "up 8",
                        "down 36", "up 36",
                        "down 59", "down 1", "up 1", "up 59",
                        "AXFocusedUIElementChanged",
                    }));
    EXPECT_EQ(std::get<std::string>(desktop->stored("title", "AXValue").value()), "abc")
        << "Control+S typed nothing";
    EXPECT_EQ(desktop->front_application()->name, "Browser");

    // play_user_script fails on a key name it does not know, on a focus target the fixture lacks,
    // and on a script that is an object rather than a list.
    EXPECT_FALSE(pd::play_user_script(*desktop, R"([{"key": "hyper"}])"));
    EXPECT_FALSE(pd::play_user_script(*desktop, R"([{"focus": "missing"}])"));
    EXPECT_FALSE(pd::play_user_script(*desktop, R"({"focus": "title"})"));
}

}  // namespace
