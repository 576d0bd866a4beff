// The policy file is the policy: what another writer changed in it (the user by
// hand, another copy's store) is taken before the next judgement and change,
// and a save applies this process's own changes over the file as it is now,
// holding the lock beside it, so no writer's change is lost, whatever the
// timing of the two saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>

#include "core/exclusive_slot.hpp"
#include "engine/terminal/as_unprivileged.hpp"
#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/module_log.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "support/log_capture.hpp"
#include "support/policy_file.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

class PolicyStoreFile : public testing::Test {
protected:
    void SetUp() override { reset_permissions(); }
    void TearDown() override { reset_permissions(); }

    fs::path file() const { return home.path() / ".vestrel" / "terminal-permissions.json"; }
    json stored() const { return json::parse(test_support::read_file(file())); }

    // A new policy file of the defaults, read as a start reads it.
    void start_with_defaults() const {
        ASSERT_TRUE(test_support::save_policy(TerminalPermissions::defaults()));
        reset_permissions();
        ASSERT_EQ(get_permissions()->security_mode, TerminalSecurityMode::Allowlist);
    }

    // Edits the file as the user's editor would: in place, or written beside it and renamed.
    void edit_by_hand(const std::function<void(json&)>& edit, bool in_place = true) const {
        auto text = stored();
        edit(text);
        const auto target = in_place ? file() : file().parent_path() / "edited.tmp";
        std::ofstream(target) << text.dump(2);
        if (!in_place) fs::rename(target, file());
    }

    Verdict::Kind judged(const std::string& line) const {
        const JudgeContext context{.workspace = home.path() / "Vestrel",
                                   .start_dir = home.path(),
                                   .search_path = {"/usr/bin", "/bin"},
                                   .home = home.path().string(),
                                   .kernel_confines = false};
        return judge_command(*get_permissions(), line, context).kind;
    }

    static std::size_t uses_of(const TerminalPermissions& policy, const std::string& pattern) {
        const auto entry = std::ranges::find(policy.allowlist, pattern, &AllowlistEntry::pattern);
        return entry == policy.allowlist.end() ? 0 : entry->use_count;
    }
    std::size_t stored_uses_of(const std::string& pattern) const {
        const auto policy = stored();
        for (const auto& entry : policy["allowlist"])
            if (entry["pattern"] == pattern) return entry["use_count"];
        return 0;
    }
    bool stored_lists(const char* list, const std::string& text) const {
        return std::ranges::count(stored()[list], json(text)) == 1;
    }

    test_support::TempDir home;
    test_support::ScopedEnv env{{"HOME", home.path().string()}};
};

// The other writer sets the mode Deny, adds a blocklist fragment, sets a
// default folder and removes an entry; then this process keeps an "Always"
// and counts a use. The judgements in between follow the file, and the file
// then holds both writers' changes, the removal too, also after a restart.
TEST_F(PolicyStoreFile, AnotherWritersChangesAreJudgedByAndKeptBesideOurOwn) {
    const auto projects = home.path() / "projects";
    fs::create_directories(projects);
    const auto narrowed_by_hand = [&](json& policy) {
        policy["security_mode"] = "deny";
        policy["blocklist"].push_back("shutdown");
        policy["default_cwd"] = projects.string();
        auto& entries = policy["allowlist"];
        entries.erase(std::ranges::find_if(entries, [](const json& e) { return e["pattern"] == "rm"; }));
    };
    struct Writer {
        std::string name;
        std::function<void()> change;
    };
    const Writer writers[] = {
        {"by hand, in place", [&] { edit_by_hand(narrowed_by_hand); }},
        {"by hand, renamed into place", [&] { edit_by_hand(narrowed_by_hand, false); }},
        {"another copy's store",
         [&] {
             PolicyStore other;
             auto policy = other.write();
             other.narrow(policy, {.kind = NarrowingChange::Kind::Deny});
             other.narrow(policy, {.kind = NarrowingChange::Kind::Block, .text = "shutdown"});
             other.narrow(policy, {.kind = NarrowingChange::Kind::Unallow, .text = "rm"});
             policy->default_cwd = projects.string();
             ASSERT_TRUE(other.save_change(policy));
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        start_with_defaults();
        EXPECT_EQ(judged("ls"), Verdict::Kind::Allowed);
        EXPECT_EQ(judged("shutdown -h now"), Verdict::Kind::NeedsApproval);
        const auto git_uses = uses_of(*get_permissions(), "git");

        writer.change();
        EXPECT_EQ(judged("ls"), Verdict::Kind::NotAllowed) << "mode Deny, as the file says";
        EXPECT_EQ(judged("shutdown -h now"), Verdict::Kind::Blocked);
        EXPECT_EQ(*workspace_folder(), projects);
        {
            auto policy = get_permissions_mut();
            policy->approved_commands.push_back("make test");
            ++std::ranges::find(policy->allowlist, "git", &AllowlistEntry::pattern)->use_count;
            ASSERT_TRUE(save_change(policy));
        }

        EXPECT_EQ(stored()["security_mode"], "deny");
        EXPECT_TRUE(stored_lists("blocklist", "shutdown"));
        EXPECT_EQ(stored()["default_cwd"], projects.string());
        EXPECT_EQ(stored_uses_of("rm"), 0u) << "the removed entry stays removed";
        EXPECT_EQ(stored()["allowlist"].size(), 88u);
        EXPECT_TRUE(stored_lists("approved_commands", "make test"));
        EXPECT_EQ(stored_uses_of("git"), git_uses + 1);
        reset_permissions();
        const auto restarted = get_permissions();
        EXPECT_EQ(restarted->allowlist.size(), 88u) << "a removed default is not brought back";
        EXPECT_EQ(restarted->security_mode, TerminalSecurityMode::Deny);
    }
}

// A change whose save failed stays in effect, applied over every later
// reading of the file (values it did not change are the file's), and the next
// save that goes through writes it. As an unprivileged user, whom modes refuse.
TEST_F(PolicyStoreFile, AChangeWhoseSaveFailedStaysOverEveryLaterReading) {
    if (terminal_test::ran_as_unprivileged()) return;
    start_with_defaults();
    fs::permissions(file().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    {
        auto policy = get_permissions_mut();
        policy->security_mode = TerminalSecurityMode::Full;
        narrow(policy, {.kind = NarrowingChange::Kind::Block, .text = "reboot"});
        EXPECT_FALSE(save_change(policy));
    }
    // The folder refuses new files, not a change in place.
    struct Edit {
        std::string ask_mode;
        AskMode then;
    };
    for (const auto& edit : {Edit{"always", AskMode::Always}, Edit{"off", AskMode::Off}}) {
        SCOPED_TRACE(edit.ask_mode);
        edit_by_hand([&](json& policy) {
            policy["ask_mode"] = edit.ask_mode;
            policy["blocklist"].push_back("mine-" + edit.ask_mode);
        });
        const auto policy = get_permissions();
        EXPECT_EQ(policy->security_mode, TerminalSecurityMode::Full);
        EXPECT_EQ(policy->ask_mode, edit.then);
        EXPECT_EQ(std::ranges::count(policy->blocklist, "reboot"), 1);
        EXPECT_EQ(std::ranges::count(policy->blocklist, "mine-" + edit.ask_mode), 1);
        ASSERT_TRUE(policy->unsaved);
        EXPECT_TRUE(policy->unsaved->starts_with("Failed to write permissions: ")) << *policy->unsaved;
    }
    fs::permissions(file().parent_path(), fs::perms::owner_all);
    {
        auto policy = get_permissions_mut();
        narrow(policy, {.kind = NarrowingChange::Kind::Block, .text = "halt"});
        ASSERT_TRUE(save_change(policy));
        EXPECT_FALSE(policy->unsaved);
    }
    EXPECT_EQ(stored()["security_mode"], "full");
    EXPECT_EQ(stored()["ask_mode"], "off");
    for (const auto* fragment : {"reboot", "mine-always", "mine-off", "halt"})
        EXPECT_TRUE(stored_lists("blocklist", fragment)) << fragment;
}

// A file that does not parse is never saved over, whether it stops parsing or
// already fails at the first access: the policy in effect stays (the
// defaults, at the first access), a narrowing change is taken in memory, a
// widening one refused, and the log says why and where. Once it parses again,
// its values are taken with the change made meanwhile, which is saved.
TEST_F(PolicyStoreFile, AFileThatDoesNotParseIsNeverSavedOver) {
    struct Case {
        std::string name;
        std::function<void()> before;  // what the process has read by the time the file breaks
        TerminalSecurityMode while_broken;
        std::string stays;
    };
    const Case cases[] = {
        {"stops parsing",
         [&] {
             start_with_defaults();
             edit_by_hand([](json& policy) { policy["security_mode"] = "full"; });
             EXPECT_EQ(get_permissions()->security_mode, TerminalSecurityMode::Full);
         },
         TerminalSecurityMode::Full, "the policy in effect stays as it was"},
        {"broken before the first read", [&] { reset_permissions(); }, TerminalSecurityMode::Allowlist,
         "the default policy is in effect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home.path() / ".vestrel");
        c.before();
        test_support::LogCapture log(logger());
        fs::create_directories(file().parent_path());
        // The user's own policy, with a stray comma.
        std::ofstream(file())
            << R"({"version": 1, "security_mode": "deny", "blocklist": ["mine",], "ask_mode": "off"})";
        fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
        const auto broken = test_support::read_file(file());
        {
            const auto policy = get_permissions();
            EXPECT_EQ(policy->security_mode, c.while_broken);
            EXPECT_EQ(policy->allowlist.size(), 89u);
            ASSERT_TRUE(policy->unreadable);
            EXPECT_TRUE(policy->widening_refused());
            EXPECT_TRUE(log.contains("warning " + *policy->unreadable)) << *policy->unreadable;
            EXPECT_TRUE(policy->unreadable->starts_with("the terminal policy file " + file().string() +
                                                        " does not parse ("))
                << *policy->unreadable;
            EXPECT_NE(policy->unreadable->find("line 1, column"), std::string::npos) << *policy->unreadable;
            EXPECT_NE(policy->unreadable->find(c.stays), std::string::npos) << *policy->unreadable;
        }
        {
            auto policy = get_permissions_mut();
            EXPECT_TRUE(narrow(policy, {.kind = NarrowingChange::Kind::Block, .text = "reboot"}));
            const auto saved = save_change(policy);
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), "Not saved: " + *policy->unreadable);
        }
        EXPECT_EQ(test_support::read_file(file()), broken);
        EXPECT_EQ(get_permissions()->blocklist.back(), "reboot");

        auto mended = TerminalPermissions::defaults();
        mended.security_mode = TerminalSecurityMode::Deny;
        mended.blocklist = {"mine"};
        std::ofstream(file()) << to_file_text(mended);
        const auto policy = get_permissions();
        EXPECT_FALSE(policy->unreadable);
        EXPECT_TRUE(log.contains("info The terminal policy file " + file().string() + " parses again"));
        EXPECT_EQ(policy->security_mode, TerminalSecurityMode::Deny) << "the file's, as mended";
        EXPECT_EQ(policy->blocklist, (std::vector<std::string>{"mine", "reboot"}));
        EXPECT_EQ(stored()["blocklist"], json({"mine", "reboot"})) << "saved once it parses";
    }
}

// A change whose save failed that would widen what runs gives way to a later
// edit of the same value in the file: the file's value holds, the change is
// dropped, logged and named until a later change is saved. Its other changes,
// and narrowing ones, are still laid over the file.
TEST_F(PolicyStoreFile, AFailedWideningChangeGivesWayToALaterEditOfTheSameValue) {
    start_with_defaults();
    PolicyStore store({.lock_wait = 20ms});
    {
        const auto held = core::ExclusiveSlot::try_take(*save_lock_path());
        ASSERT_TRUE(held && *held) << "the test holds the save lock";
        auto policy = store.write();
        policy->security_mode = TerminalSecurityMode::Full;
        store.narrow(policy, {.kind = NarrowingChange::Kind::Block, .text = "reboot"});
        policy->allowlist.push_back(AllowlistEntry::make("mytool"));
        const auto saved = store.save_change(policy);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), "Failed to write permissions: another process has been saving it for 20 ms");
    }
    test_support::LogCapture log(logger());
    edit_by_hand([](json& policy) { policy["security_mode"] = "deny"; });
    const std::string dropped =
        "changes whose save failed were dropped for the values the terminal policy file " + file().string() +
        " was given since: the security mode Full (the file now says Deny)";
    {
        auto policy = store.write();
        EXPECT_EQ(policy->security_mode, TerminalSecurityMode::Deny) << "the file's, as edited";
        EXPECT_EQ(policy->dropped, dropped);
        EXPECT_TRUE(log.contains("warning " + dropped));
        store.narrow(policy, {.kind = NarrowingChange::Kind::Block, .text = "halt"});
        ASSERT_TRUE(store.save_change(policy));
        EXPECT_EQ(policy->dropped, dropped) << "news still, after the change that found it";
    }
    EXPECT_EQ(store.unsaved_change(), dropped);
    EXPECT_EQ(stored()["security_mode"], "deny");
    EXPECT_TRUE(stored_lists("blocklist", "reboot"));
    EXPECT_TRUE(stored_lists("blocklist", "halt"));
    EXPECT_EQ(stored()["allowlist"].back()["pattern"], "mytool");
    {
        auto policy = store.write();
        ASSERT_TRUE(store.save_change(policy));
        EXPECT_FALSE(policy->dropped);
    }
    EXPECT_FALSE(store.unsaved_change());
}

// Two stores on one file (as two processes have) save at once. First one is
// held at each step of its save in turn while the other saves; then both save
// many times over, delayed at random at every step. Each adds its own
// fragments and counts uses of one entry: none is lost.
TEST_F(PolicyStoreFile, TwoWritersSavingAtOnceLoseNoChange) {
    start_with_defaults();
    const auto change = [](PolicyStore& store, const std::string& fragment) {
        auto policy = store.write();
        store.narrow(policy, {.kind = NarrowingChange::Kind::Block, .text = fragment});
        ++std::ranges::find(policy->allowlist, "ls", &AllowlistEntry::pattern)->use_count;
        const auto saved = store.save_change(policy);
        EXPECT_TRUE(saved) << fragment << ": " << saved.error();
    };
    std::vector<std::string> fragments;

    int steps = 0;
    {
        PolicyStore counted({.before_step = [&](int) { ++steps; }});
        change(counted, "counted");
        fragments.push_back("counted");
    }
    ASSERT_GT(steps, 3);
    for (int held = 0; held < steps; ++held) {
        SCOPED_TRACE(held);
        std::promise<void> reached;
        PolicyStore first({.before_step = [&](int step) {
            if (step != held) return;
            reached.set_value();
            std::this_thread::sleep_for(20ms);
        }});
        PolicyStore second;
        auto saving = std::async(std::launch::async, [&] { change(first, "first-" + std::to_string(held)); });
        ASSERT_EQ(reached.get_future().wait_for(10s), std::future_status::ready);
        change(second, "second-" + std::to_string(held));
        saving.get();
        fragments.push_back("first-" + std::to_string(held));
        fragments.push_back("second-" + std::to_string(held));
    }

    const auto delayed = [](unsigned seed) {
        return SaveOptions{.before_step = [random = std::minstd_rand(seed)](int) mutable {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        }};
    };
    PolicyStore one(delayed(1)), other(delayed(2));
    constexpr int kRounds = 15;
    auto saving = std::async(std::launch::async, [&] {
        for (int round = 0; round < kRounds; ++round) change(one, "one-" + std::to_string(round));
    });
    for (int round = 0; round < kRounds; ++round) change(other, "other-" + std::to_string(round));
    saving.get();
    for (int round = 0; round < kRounds; ++round)
        for (const auto* writer : {"one-", "other-"}) fragments.push_back(writer + std::to_string(round));

    for (const auto& fragment : fragments) EXPECT_TRUE(stored_lists("blocklist", fragment)) << fragment;
    EXPECT_EQ(stored()["blocklist"].size(),
              TerminalPermissions::default_blocklist().size() + fragments.size());
    EXPECT_EQ(stored_uses_of("ls"), fragments.size());
}

}  // namespace
}  // namespace engine::terminal::permissions
