// The built program started over a terminal policy file the user broke by
// hand: neither the window nor the command-line tool beside it writes over the
// file, whatever they change, and Settings > Tools says why.

#include <filesystem>
#include <fstream>
#include <string>

#include "window/program_fixture.hpp"

namespace window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using BrokenPolicyProgramTest = ProgramTest;

TEST_F(BrokenPolicyProgramTest, NeitherTheWindowNorTheToolWritesOverAPolicyFileThatDoesNotParse) {
    // The policy file lives in .vestrel under the fixture's home folder, and both folder and file
    // get owner-only permissions before the program starts.
    const auto folder = folders.path() / "home" / ".vestrel";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    const auto file = folder / "terminal-permissions.json";
    // The trailing comma after "shutdown" keeps this text from parsing as JSON, which is the
    // broken state the test needs.
    std::ofstream(file) << R"({"version": 1, "security_mode": "deny", "ask_mode": "onmiss", "allowlist": [],
  "blocklist": ["shutdown",]})";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // The bytes as written, compared with the file after the tool's call and again after the
    // program stops.
    const auto broken = test_support::read_file(file);

    start();
    ASSERT_TRUE(eventually([&] { return through_onboarding(); }));
    // Only the start of the reason is fixed, because the parser's detail follows the "(". The
    // checks therefore use starts_with or find.
    const std::string why = "the terminal policy file " + file.string() + " does not parse (";
    // Switching to full mode is refused outright with the reason, while the narrowing change below
    // is accepted and held only in memory.
    const auto refused = page(page_command("set_terminal_security_mode", {{"mode", "full"}}));
    ASSERT_TRUE(refused.has_value()) << refused.error();
    EXPECT_EQ((*refused)["ok"], false);
    EXPECT_TRUE(refused->value("error", "").starts_with("The terminal policy cannot be changed: " + why))
        << refused->dump();
    EXPECT_EQ(page(page_command("add_terminal_blocklist", {{"pattern", "reboot"}})),
              json({{"ok", true}, {"value", nullptr}}))
        << "a narrowing change holds in memory";
    // The command-line tool's change cannot be kept in memory, so the tool reports it as lost, as
    // an error rather than a success.
    const auto by_the_tool =
        test_support::invoke_tool(*program, "add_terminal_blocklist", {{"pattern", "halt"}});
    ASSERT_FALSE(by_the_tool.has_value());
    EXPECT_NE(by_the_tool.error().find(
                  "The change to the terminal policy is lost with this call: Not saved: " + why),
              std::string::npos)
        << by_the_tool.error();
    EXPECT_EQ(test_support::read_file(file), broken);

    const auto view = page(page_command("get_terminal_permissions"));
    ASSERT_TRUE(view.has_value()) << view.error();
    // With the file unreadable, the window shows the default Allowlist mode, with the reboot
    // pattern added above last in the blocklist.
    EXPECT_EQ((*view)["value"]["security_mode"], "Allowlist") << "the defaults, in memory";
    EXPECT_EQ((*view)["value"]["blocklist"].back(), "reboot");
    // Opens Settings through the Account menu; the 100 ms pause lets the menu appear before its
    // item is looked up.
    ASSERT_EQ(page("button(document, 'Account').click(); await pause(100);"
                   " byText(document, '[role=menuitem]', 'Settings').click(); return true;"),
              json(true));
    ASSERT_TRUE(eventually([&] { return page("return dialog() !== null;") == json(true); }));
    ASSERT_EQ(page("byText(dialog(), '[role=tab]', 'Tools').click(); return true;"), json(true));
    const std::string says =
        "Changes to the terminal policy are not saved to its file, so they last only until "
        "Vestrel ends: Not saved: " +
        why;
    // On failure the page's whole text is printed, to show what the Tools tab said instead.
    EXPECT_TRUE(eventually([&] { return shows(says); })) << page("return document.body.innerText;")->dump();
    screenshot("settings-tools-policy-does-not-parse");

    stop();
    // Stopping the program must not write the in-memory policy back to the file either.
    EXPECT_EQ(test_support::read_file(file), broken);
}

}  // namespace
}  // namespace window_test
