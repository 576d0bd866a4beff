// vestrel-invoke changing the terminal policy: a change the call could not save
// ends with the tool, so the tool says so and fails, and the policy file is
// left byte for byte as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/exclusive_slot.hpp"
#include "core/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the built invoke tool as a child process, with its own data folder and a temporary HOME, to
// change the terminal policy file under that home. It checks what the tool prints and exits with
// when the save cannot happen. A change the command accepts gives its normal answer, then the
// lost-change notice and the reason on standard error, with exit 1. A change that would widen what
// runs over an untrusted or unparsable file is refused with no answer. Each case starts from a
// policy the tool saved itself and compares the file's bytes before and after.
const std::string kLost = "The change to the terminal policy is lost with this call: ";
// Prefix of a refusal; the reason the file is not trusted follows it.
const std::string kRefused = "The terminal policy cannot be changed: ";

// The tool is taken from the build tree, next to the tests.
std::string tool() { return (test_support::build_dir() / "tools" / "vestrel-invoke").string(); }

class InvokeToolPolicy : public testing::Test {
protected:
    // Each call passes the data folder, the command name and its arguments as JSON text, and sets
    // HOME so the policy lives in the test's own home. A run that cannot start records a failure
    // and yields an empty Output, so the checks after it still run.
    core::process::Output invoke(const std::string& name, const json& args = json::object()) const {
        auto output = core::process::run(
            {tool(), "--data-dir", data.path().string(), name, args.dump()},
            {.extra_env = {{"HOME", home.path().string()}}, .timeout = std::chrono::seconds(30)});
        EXPECT_TRUE(output) << output.error();
        return output.value_or(core::process::Output{});
    }

    // The policy path under HOME that the tool reads and saves; the lock is a sibling file with a
    // .lock suffix.
    fs::path file() const { return home.path() / ".vestrel" / "terminal-permissions.json"; }
    fs::path lock() const { return home.path() / ".vestrel" / "terminal-permissions.json.lock"; }
    std::string bytes() const { return test_support::read_file(file()); }
    json stored() const { return json::parse(bytes()); }

    // A fresh policy file, saved by the tool itself with a change of the user's.
    void start_with_a_saved_policy() const {
        // Removing the folder first lets every case begin from a file the tool itself creates with
        // permissions it trusts.
        fs::remove_all(home.path() / ".vestrel");
        const auto saved = invoke("add_terminal_blocklist", {{"pattern", "mine"}});
        ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
        // A successful policy change answers JSON null on standard output.
        EXPECT_EQ(saved.stdout_text, "null\n");
        ASSERT_EQ(stored()["blocklist"].back(), "mine") << "a policy it trusts is saved as before";
    }

    test_support::TempDir data, home;
};

// Each way a save fails. A change the command takes is answered as the command
// answers it, the reason follows on standard error and the exit is 1; a change
// that could widen what runs over a file it does not trust is refused.
TEST_F(InvokeToolPolicy, AChangeThatIsNotSavedFailsWithTheReasonAndLeavesTheFile) {
    // Keeps the lock taken by the first case alive until the tool has run; reset after each invoke
    // releases it.
    std::optional<core::ExclusiveSlot> held;
    // Adding group write to the policy file is enough for the tool to stop trusting it.
    const auto others_can_write = [&] {
        fs::permissions(file(), fs::perms::group_write, fs::perm_options::add);
        return true;
    };
    struct Case {
        std::string name;
        std::function<bool()> make;  // false: cannot be made here (a chown without root)
        std::string command;
        json args;
        std::string reason;
        bool refused = false;
    };
    // Reasons are matched as substrings after the last lost-change notice, so the another-account
    // case gives only its opening words. Only the last case is refused.
    const Case cases[] = {
        {"the lock held past the wait",
         [&] {
             // The lock counts as held only when both the result and the slot inside it are set.
             // The slot is moved into held so it outlives this lambda.
             auto slot = core::ExclusiveSlot::try_take(lock());
             EXPECT_TRUE(slot && *slot);
             if (slot && *slot) held.emplace(std::move(**slot));
             return true;
         },
         "set_terminal_security_mode",
         {{"mode", "full"}},
         "Failed to write permissions: another process has been saving it for 2000 ms"},
        {"another account's lock",
         [&] { return ::chown(lock().c_str(), 65534, 65534) == 0; },
         "set_terminal_security_mode",
         {{"mode", "deny"}},
         "a file of another account ("},
        {"a link in the lock's place",
         [&] {
             // The lock's place is taken by a link to a path that does not exist, so only its
             // being a link can stop the save.
             fs::remove(lock());
             fs::create_symlink(home.path() / "elsewhere", lock());
             return true;
         },
         "add_terminal_allowlist",
         {{"command", "mytool"}},
         "it is a symbolic link"},
        {"a folder in the lock's place",
         [&] {
             // A folder where the lock should be makes opening it fail with the system's own
             // message.
             fs::remove(lock());
             fs::create_directory(lock());
             return true;
         },
         "remove_terminal_allowlist",
         {{"command", "ls"}},
         "Is a directory"},
        {"a file others can write",
         others_can_write,
         "add_terminal_blocklist",
         {{"pattern", "reboot"}},
         "Not saved: the terminal policy file " + file().string() + " is not trusted: others can write it"},
        {"a file others can write, a widening change",
         others_can_write,
         "set_terminal_security_mode",
         {{"mode", "full"}},
         "the terminal policy file " + file().string() + " is not trusted: others can write it",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_with_a_saved_policy();
        const auto before = bytes();
        // A setup that cannot be made here skips its case, after the fresh policy has already been
        // saved.
        if (!c.make()) continue;
        const auto output = invoke(c.command, c.args);
        // Releasing the lock right after the run keeps it from blocking the next case's fresh
        // save.
        held.reset();
        EXPECT_EQ(output.exit_code, 1);
        // A refused change prints nothing on standard output and its message ends standard error.
        // An accepted one answers null, and its reason must appear after the last lost-change
        // notice.
        if (c.refused) {
            EXPECT_EQ(output.stdout_text, "");
            EXPECT_TRUE(output.stderr_text.ends_with(kRefused + c.reason + "\n")) << output.stderr_text;
        } else {
            EXPECT_EQ(output.stdout_text, "null\n") << "the answer as the command gives it";
            const auto said = output.stderr_text.rfind(kLost);
            ASSERT_NE(said, std::string::npos) << output.stderr_text;
            EXPECT_NE(output.stderr_text.find(c.reason, said), std::string::npos) << output.stderr_text;
        }
        // Whatever the failure, the file keeps exactly the bytes it had before the call.
        EXPECT_EQ(bytes(), before);
    }
}

// A full disk, played by a small filesystem of its own in a mount namespace of
// the tool's (where the test needs no privileges and the machine sees nothing).
TEST_F(InvokeToolPolicy, AFullDiskFailsTheChangeAndLeavesTheFile) {
    start_with_a_saved_policy();
    const auto unshare = core::process::find_in_path("unshare");
    if (!unshare) GTEST_SKIP() << "unshare is not installed";
    test_support::TempDir out;
    // In a user and mount namespace, the script copies the saved policy aside and mounts a 64 KiB
    // tmpfs over the policy folder. It puts the copy back owner-only, fills the remaining space
    // with a zero file, runs the tool, and copies the file out before the namespace ends. The
    // arguments after sh become $1 to $3.
    const auto ran = core::process::run(
        {*unshare, "--user", "--map-root-user", "--mount", "sh", "-c",
         R"(folder=$HOME/.vestrel; cp "$folder/terminal-permissions.json" "$1/before.json" || exit 2
            mount -t tmpfs -o size=64k,mode=0700 tmpfs "$folder" || exit 77
            cp "$1/before.json" "$folder/terminal-permissions.json" && chmod 600 "$folder/terminal-permissions.json"
            dd if=/dev/zero of="$folder/filler" bs=4k 2>/dev/null
            "$2" --data-dir "$3" set_terminal_security_mode '{"mode": "full"}' >"$1/stdout" 2>"$1/stderr"
            code=$?
            cp "$folder/terminal-permissions.json" "$1/after.json"
            exit $code)",
         "sh", out.path().string(), tool(), data.path().string()},
        {.extra_env = {{"HOME", home.path().string()}}, .timeout = std::chrono::seconds(30)});
    ASSERT_TRUE(ran) << ran.error();
    // Exit 77 comes from the script when tmpfs cannot be mounted, and an unshare message means the
    // namespace itself could not be made; either way this machine cannot play the case.
    if (ran->exit_code == 77 || (ran->exit_code == 1 && ran->stderr_text.starts_with("unshare:")))
        GTEST_SKIP() << "no private mount namespace here: " << ran->stderr_text;
    const auto stderr_text = test_support::read_file(out / "stderr");
    EXPECT_EQ(ran->exit_code, 1) << stderr_text;
    EXPECT_EQ(test_support::read_file(out / "stdout"), "null\n");
    EXPECT_TRUE(stderr_text.ends_with(kLost + "Failed to write permissions: No space left on device\n"))
        << stderr_text;
    // The file inside the full tmpfs matches the copy taken before the run. The real file, hidden
    // under the mount, is unchanged as well.
    EXPECT_EQ(test_support::read_file(out / "after.json"), test_support::read_file(out / "before.json"));
    EXPECT_EQ(bytes(), test_support::read_file(out / "before.json"));
}

// The user's hand-edited policy with a stray comma, as the tool first reads
// it: no change writes the defaults (or anything) over it, each says why and
// where, and once mended the file is read anew with the user's values.
TEST_F(InvokeToolPolicy, APolicyFileThatDoesNotParseIsNeverWrittenOver) {
    // The %s marks where a trailing comma goes, which leaves a syntax error on the third line;
    // filling it with nothing gives the same policy as valid JSON.
    const std::string users_own = R"({"version": 1, "security_mode": "deny", "ask_mode": "onmiss",
  "allowlist": [{"pattern": "git", "added_at": 1, "use_count": 3}],
  "blocklist": ["shutdown"%s], "default_cwd": null, "defaults_version": 1})";
    const auto with = [&](const std::string& extra) {
        auto text = users_own;
        return text.replace(text.find("%s"), 2, extra);
    };
    fs::create_directories(file().parent_path());
    // Owner-only permissions on the folder and the file mean the parse failure alone, not distrust
    // of the file, is the reason given.
    fs::permissions(file().parent_path(), fs::perms::owner_all);
    std::ofstream(file()) << with(",");
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    const auto broken = bytes();

    const auto view = invoke("get_terminal_permissions");
    ASSERT_EQ(view.exit_code, 0) << view.stderr_text;
    const auto shown = json::parse(view.stdout_text);
    // Reading still succeeds: the answer shows the default mode and carries the reason no change
    // can be saved.
    EXPECT_EQ(shown["security_mode"], "Allowlist") << "the defaults, in memory";
    const std::string why = shown["unsaved_change_reason"];
    // The reason names the file, points to the line and column of the error, and says the defaults
    // are in effect.
    EXPECT_TRUE(why.starts_with("the terminal policy file " + file().string() + " does not parse (")) << why;
    EXPECT_NE(why.find("line 3, column"), std::string::npos) << why;
    EXPECT_TRUE(why.ends_with(
        "the default policy is in effect, and nothing is saved over the file until it parses again"))
        << why;
    // The same reason is also logged as a warning on standard error.
    EXPECT_NE(view.stderr_text.find("warning Vestrel::engine::terminal::permissions] " + why),
              std::string::npos)
        << view.stderr_text;

    struct Change {
        std::string command;
        json args;
        bool refused;
    };
    // The first three changes only narrow what may run, so they are accepted but lost. Full mode,
    // a new allowlist entry and a default folder are refused. Every change exits with 1 and leaves
    // the file alone.
    for (const auto& c : {Change{"add_terminal_blocklist", {{"pattern", "reboot"}}, false},
                          Change{"set_terminal_security_mode", {{"mode", "deny"}}, false},
                          Change{"remove_terminal_allowlist", {{"command", "git"}}, false},
                          Change{"set_terminal_security_mode", {{"mode", "full"}}, true},
                          Change{"add_terminal_allowlist", {{"command", "mytool"}}, true},
                          Change{"set_terminal_default_cwd", {{"cwd", home.path().string()}}, true}}) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        const auto output = invoke(c.command, c.args);
        EXPECT_EQ(output.exit_code, 1);
        EXPECT_EQ(output.stdout_text, c.refused ? "" : "null\n");
        EXPECT_TRUE(output.stderr_text.ends_with(c.refused ? kRefused + why + "\n"
                                                           : kLost + "Not saved: " + why + "\n"))
            << output.stderr_text;
        EXPECT_EQ(bytes(), broken);
    }

    // With the comma gone the file parses again, so the next change is saved over the user's own
    // values, keeping their mode, their blocklist entry and their allowlist use count.
    std::ofstream(file()) << with("");
    const auto saved = invoke("add_terminal_blocklist", {{"pattern", "reboot"}});
    ASSERT_EQ(saved.exit_code, 0) << saved.stderr_text;
    EXPECT_EQ(stored()["security_mode"], "deny");
    EXPECT_EQ(stored()["blocklist"], json({"shutdown", "reboot"}));
    ASSERT_EQ(stored()["allowlist"].size(), 1u);
    EXPECT_EQ(stored()["allowlist"][0]["use_count"], 3);
}

}  // namespace
