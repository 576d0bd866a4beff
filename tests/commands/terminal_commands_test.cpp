// The terminal policy commands: the view the page gets, and every edit saved so
// that it is still there after a reload of the policy file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/exclusive_slot.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;
namespace permissions = engine::terminal::permissions;

class TerminalCommands : public testing::Test {
protected:
    void SetUp() override { permissions::reset_permissions(); }
    void TearDown() override { permissions::reset_permissions(); }

    // The view as a fresh start reads it from the file.
    json view_after_reload() {
        permissions::reset_permissions();
        auto answer = app.call("get_terminal_permissions");
        EXPECT_TRUE(answer.ok) << answer.text;
        return json::parse(answer.text);
    }

    commands_test::Answer call(const std::string& name, const json& args) {
        return app.call(name, args.dump());
    }

    static std::vector<std::string> patterns(const json& view) {
        std::vector<std::string> found;
        for (const auto& entry : view["allowlist"]) found.push_back(entry["pattern"]);
        return found;
    }

    test_support::TempDir home;
    test_support::ScopedEnv env{{"HOME", home.path().string()}};
    commands_test::TestApp app;
};

TEST_F(TerminalCommands, TheViewNamesModesAsThePageShowsThem) {
    auto answer = app.call("get_terminal_permissions");
    ASSERT_TRUE(answer.ok) << answer.text;
    auto view = nlohmann::ordered_json::parse(answer.text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : view.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"security_mode", "ask_mode", "allowlist", "blocklist",
                                              "default_cwd", "session_allowlist", "approved_commands",
                                              "kernel_confinement", "kernel_confinement_reason",
                                              "kernel_holds_metadata", "kernel_metadata_reason",
                                              "policy_distrusted_reason", "unsaved_change_reason"}));
    EXPECT_EQ(view["security_mode"], "Allowlist");
    EXPECT_EQ(view["ask_mode"], "OnMiss");
    EXPECT_EQ(view["allowlist"][0].dump(), R"({"pattern":"ls","description":"List directory contents"})");
    EXPECT_EQ(view["default_cwd"], nullptr);
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".vestrel")) << "reading saves nothing";
}

TEST_F(TerminalCommands, SecurityMode) {
    ASSERT_TRUE(call("set_terminal_security_mode", {{"mode", "ALLOWLIST"}}).ok);
    EXPECT_EQ(view_after_reload()["security_mode"], "Allowlist");
    ASSERT_TRUE(call("set_terminal_security_mode", {{"mode", "full"}}).ok);
    EXPECT_EQ(view_after_reload()["security_mode"], "Full");
    auto refused = call("set_terminal_security_mode", {{"mode", "askall"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "Invalid security mode: askall");
    EXPECT_EQ(view_after_reload()["security_mode"], "Full");
}

TEST_F(TerminalCommands, AllowlistEntriesAreAddedAndRemovedExactly) {
    ASSERT_TRUE(call("add_terminal_allowlist", {{"command", "mytool"}}).ok);
    ASSERT_TRUE(call("add_terminal_allowlist", {{"command", "mytool"}, {"description", "Mine"}}).ok);
    auto view = view_after_reload();
    ASSERT_EQ(view["allowlist"].size(), 91u);
    EXPECT_EQ(view["allowlist"][89], (json{{"pattern", "mytool"}, {"description", nullptr}}));
    EXPECT_EQ(view["allowlist"][90], (json{{"pattern", "mytool"}, {"description", "Mine"}}));

    auto wrong_case = call("remove_terminal_allowlist", {{"command", "MYTOOL"}});
    EXPECT_FALSE(wrong_case.ok);
    EXPECT_EQ(wrong_case.text, "Command 'MYTOOL' not found in allowlist");
    ASSERT_TRUE(call("remove_terminal_allowlist", {{"command", "mytool"}}).ok);
    EXPECT_EQ(view_after_reload()["allowlist"].size(), 89u);

    // A removed default entry stays removed after the next start.
    ASSERT_TRUE(call("remove_terminal_allowlist", {{"command", "ls"}}).ok);
    const auto after_restart = patterns(view_after_reload());
    EXPECT_EQ(after_restart.size(), 88u);
    EXPECT_EQ(std::ranges::count(after_restart, "ls"), 0);
}

TEST_F(TerminalCommands, BlocklistSessionAndDefaultFolder) {
    ASSERT_TRUE(call("add_terminal_blocklist", {{"pattern", "shutdown"}}).ok);
    EXPECT_EQ(view_after_reload()["blocklist"].back(), "shutdown");

    permissions::get_permissions_mut()->session_allowlist.insert("make test");
    ASSERT_TRUE(app.call("clear_terminal_session").ok);
    EXPECT_EQ(json::parse(app.call("get_terminal_permissions").text)["session_allowlist"], json::array());

    std::filesystem::create_directories(home.path() / "Documents");
    ASSERT_TRUE(call("set_terminal_default_cwd", {{"cwd", "~/Documents"}}).ok);
    EXPECT_EQ(view_after_reload()["default_cwd"], "~/Documents");
    auto missing = call("set_terminal_default_cwd", {{"cwd", "~/Nowhere"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text, "Directory does not exist: " + (home.path() / "Nowhere").string());
    ASSERT_TRUE(app.call("set_terminal_default_cwd").ok);
    EXPECT_EQ(view_after_reload()["default_cwd"], nullptr);
}

// While the policy file is not believed, a change that only narrows what runs
// is taken in memory and said to be unsaved, one that could widen it is refused
// with the reason, and nothing is written over the file. Mended, the file is
// read anew at the next change, with the narrowing changes applied and saved.
TEST_F(TerminalCommands, APolicyFileItCannotTrustTakesOnlyChangesThatNarrow) {
    ASSERT_TRUE(call("add_terminal_blocklist", {{"pattern", "shutdown"}}).ok);
    const auto file = home.path() / ".vestrel" / "terminal-permissions.json";
    std::filesystem::permissions(file, std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    const auto bytes = test_support::read_file(file);
    auto view = view_after_reload();
    const std::string why =
        "the terminal policy file " + file.string() + " is not trusted: others can write it";
    EXPECT_EQ(view["policy_distrusted_reason"], why);
    EXPECT_EQ(view["unsaved_change_reason"], nullptr);
    EXPECT_EQ(view["security_mode"], "AskAll");
    const json widening[][2] = {{"set_terminal_security_mode", {{"mode", "full"}}},
                                {"set_terminal_security_mode", {{"mode", "allowlist"}}},
                                {"add_terminal_allowlist", {{"command", "rm"}}},
                                {"set_terminal_default_cwd", {{"cwd", home.path().string()}}}};
    for (const auto& [name, args] : widening) {
        SCOPED_TRACE(name.get<std::string>());
        const auto refused = call(name, args);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.text, "The terminal policy cannot be changed: " + why);
    }
    const json narrowing[][2] = {{"set_terminal_security_mode", {{"mode", "Deny"}}},
                                 {"add_terminal_blocklist", {{"pattern", "reboot"}}},
                                 {"remove_terminal_allowlist", {{"command", "ls"}}}};
    for (const auto& [name, args] : narrowing) {
        SCOPED_TRACE(name.get<std::string>());
        const auto taken = call(name, args);
        EXPECT_TRUE(taken.ok) << taken.text;
        EXPECT_EQ(taken.text, "null");
    }
    // Read from the file again at the next change, the policy keeps them.
    EXPECT_FALSE(call("remove_terminal_allowlist", {{"command", "nothing"}}).ok);
    view = json::parse(app.call("get_terminal_permissions").text);
    EXPECT_EQ(view["security_mode"], "Deny");
    EXPECT_EQ(view["blocklist"].back(), "reboot");
    EXPECT_EQ(std::ranges::count(patterns(view), "ls"), 0);
    EXPECT_EQ(view["unsaved_change_reason"], "Not saved: " + why);
    EXPECT_EQ(test_support::read_file(file), bytes) << "nothing is written over the file";

    std::filesystem::permissions(file, std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::remove);
    ASSERT_TRUE(app.call("clear_terminal_session").ok);
    view = view_after_reload();
    EXPECT_EQ(view["policy_distrusted_reason"], nullptr);
    EXPECT_EQ(view["unsaved_change_reason"], nullptr);
    EXPECT_EQ(view["security_mode"], "Deny");
    EXPECT_EQ(view["blocklist"].back(), "reboot");
    EXPECT_EQ(std::ranges::count(view["blocklist"], "shutdown"), 1);
    EXPECT_EQ(std::ranges::count(patterns(view), "ls"), 0);
}

// The view follows the file as another writer leaves it. A file that stops
// parsing leaves the policy in effect, and the view says why nothing is saved:
// a change that could widen what runs is refused, one that narrows it is
// taken, and the file is left as it is until it parses again.
TEST_F(TerminalCommands, TheViewFollowsTheFileAndSaysWhenItNoLongerParses) {
    ASSERT_TRUE(call("set_terminal_security_mode", {{"mode", "full"}}).ok);
    const auto file = home.path() / ".vestrel" / "terminal-permissions.json";
    auto by_hand = json::parse(test_support::read_file(file));
    by_hand["blocklist"].push_back("shutdown");
    std::ofstream(file) << by_hand.dump(2);
    auto view = json::parse(app.call("get_terminal_permissions").text);
    EXPECT_EQ(view["blocklist"].back(), "shutdown");

    std::ofstream(file) << "{";
    view = json::parse(app.call("get_terminal_permissions").text);
    EXPECT_EQ(view["security_mode"], "Full");
    EXPECT_EQ(view["policy_distrusted_reason"], nullptr);
    const std::string why = view["unsaved_change_reason"];
    EXPECT_TRUE(why.starts_with("the terminal policy file " + file.string() + " does not parse (")) << why;
    const auto refused = call("add_terminal_allowlist", {{"command", "mytool"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "The terminal policy cannot be changed: " + why);
    EXPECT_EQ(call("add_terminal_blocklist", {{"pattern", "reboot"}}).text, "null");
    view = json::parse(app.call("get_terminal_permissions").text);
    EXPECT_EQ(view["blocklist"].back(), "reboot");
    EXPECT_EQ(view["unsaved_change_reason"], "Not saved: " + why);
    EXPECT_EQ(test_support::read_file(file), "{");

    std::ofstream(file) << by_hand.dump(2);
    view = json::parse(app.call("get_terminal_permissions").text);
    EXPECT_EQ(view["unsaved_change_reason"], nullptr);
    EXPECT_EQ(view_after_reload()["blocklist"].back(), "reboot") << "saved once it parses";
}

// A switch to Full whose save failed holds in memory, and the view says why;
// a Deny the user sets by hand meanwhile wins over it, and the view says the
// switch was dropped. The next change saves over the Deny, not the Full.
TEST_F(TerminalCommands, AFailedSwitchToFullGivesWayToADenySetByHandSince) {
    ASSERT_TRUE(call("add_terminal_blocklist", {{"pattern", "mine"}}).ok);
    const auto file = home.path() / ".vestrel" / "terminal-permissions.json";
    {
        const auto held = core::ExclusiveSlot::try_take(file.string() + ".lock");
        ASSERT_TRUE(held && *held);
        EXPECT_EQ(call("set_terminal_security_mode", {{"mode", "full"}}).text, "null");
        const auto view = json::parse(app.call("get_terminal_permissions").text);
        EXPECT_EQ(view["security_mode"], "Full");
        EXPECT_EQ(view["unsaved_change_reason"],
                  "Failed to write permissions: another process has been saving it for 2000 ms");
    }
    auto by_hand = json::parse(test_support::read_file(file));
    by_hand["security_mode"] = "deny";
    std::ofstream(file) << by_hand.dump(2);
    auto view = json::parse(app.call("get_terminal_permissions").text);
    EXPECT_EQ(view["security_mode"], "Deny");
    const std::string why = view["unsaved_change_reason"];
    EXPECT_TRUE(
        why.ends_with("; changes whose save failed were dropped for the values the terminal policy file " +
                      file.string() + " was given since: the security mode Full (the file now says Deny)"))
        << why;

    ASSERT_EQ(call("add_terminal_blocklist", {{"pattern", "reboot"}}).text, "null");
    view = view_after_reload();
    EXPECT_EQ(view["security_mode"], "Deny");
    EXPECT_EQ(view["blocklist"].back(), "reboot");
}

TEST_F(TerminalCommands, ApprovalAnswersAreCheckedBeforeAnythingHappens) {
    auto invalid = call("respond_terminal_approval",
                        {{"requestId", "x"}, {"decision", "later"}, {"allowAlways", false}});
    EXPECT_FALSE(invalid.ok);
    EXPECT_EQ(invalid.text, "Invalid decision: later");
    auto unknown =
        call("respond_terminal_approval", {{"requestId", "x"}, {"decision", "allow"}, {"allowAlways", true}});
    EXPECT_TRUE(unknown.ok);
    EXPECT_EQ(unknown.text, R"({"ended":true})") << "an ended request is not reported as answered";
    auto missing = call("respond_terminal_approval", {{"requestId", "x"}, {"decision", "deny"}});
    EXPECT_FALSE(missing.ok);
}

}  // namespace
