// Which files a run takes for the run slot of a data folder: the one beside its
// store wherever the user may make it or something stands there, and one in the
// user's own folder of the shared root, named after the folder itself, where
// others may enter the folder or it is another account's.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "startup/slot_places.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

namespace fs = std::filesystem;
using engine::automation_agent_engine::RunSlotFiles;
using test_support::TempDir;

// What `look` answers in a child process, which `enter` prepares first (as
// root: another account, a mount namespace of its own); "(failed)" when the
// child could not be prepared or ended otherwise.
std::string in_a_child(const std::function<bool()>& enter, const std::function<std::string()>& look) {
    int told[2];
    if (::pipe(told) != 0) return "(failed)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        if (!enter()) ::_exit(1);
        const auto answer = look();
        (void)!::write(told[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(told[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(told[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
    ::close(told[0]);
    int status = 0;
    const bool ended =
        child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ended ? answer : "(failed)";
}

// The shared file's name for every path to one folder, and only for it: through
// "." and a trailing separator, a symbolic link, and a bind mount (in a mount
// namespace of its own, as root); unchanged by a change of the folder's mode.
// A folder of the user's alone has only the file beside its store.
TEST(RunSlotPlace, TheSharedFileIsNamedAfterTheFolderWhicheverPathReachesIt) {
    TempDir root, own, data, other, paths;
    ::chmod(own.path().c_str(), 0700);
    ::chmod(data.path().c_str(), 01777);
    ::chmod(other.path().c_str(), 01777);
    const auto place = [&](const fs::path& folder) { return run_slot_place(folder, root.path()); };

    EXPECT_EQ(place(own.path()).value(), RunSlotFiles{own / "automation_run.hold"});
    const auto files = place(data.path()).value();
    ASSERT_EQ(files.size(), 2u);
    const auto shared = files.front();
    EXPECT_EQ(shared.parent_path(), root / ("vestrel-" + std::to_string(::geteuid())));
    EXPECT_TRUE(shared.filename().string().starts_with("automation_run-")) << shared;
    EXPECT_EQ(files.back(), data / "automation_run.hold");
    struct stat info {};
    ASSERT_EQ(::stat(data.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 01777u) << "the folder keeps its mode";

    EXPECT_EQ(place(data.path() / "." / "").value().front(), shared);
    fs::create_directory_symlink(data.path(), paths / "link");
    EXPECT_EQ(place(paths / "link").value().front(), shared);
    ::chmod(data.path().c_str(), 0755);
    EXPECT_EQ(place(data.path()).value().front(), shared);
    EXPECT_NE(place(other.path()).value().front(), shared);

    if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root (CI runs as root)";
    const auto own_namespace = [] {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    };
    if (in_a_child(own_namespace, [] { return std::string("entered"); }) != "entered")
        GTEST_SKIP() << "no mount namespaces here";
    const auto bound = paths / "bound";
    fs::create_directory(bound);
    const auto through_a_bind_mount = in_a_child(
        [&] { return own_namespace() && ::mount(data.path().c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) == 0; },
        [&] {
            const auto files = place(bound);
            return files ? files->front().string() : files.error();
        });
    EXPECT_EQ(through_a_bind_mount, shared.string());
}

// Which files a process of the user takes, by the data folder's owner and mode
// and what stands beside its store, and what the taking gives. The file beside
// the store is taken wherever the user may make it or something stands there;
// another account's entry there refuses the run, naming that account.
TEST(RunSlotPlace, TheFileBesideTheStoreIsTakenWhereTheUserMayMakeItOrSomethingStandsThere) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of two accounts can only be made here as root (CI runs as root)";
    constexpr uid_t kUser = 4243;
    constexpr uid_t kAnother = 65534;
    enum class Beside { Nothing, UsersFile, AnotherAccountsFile };
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        Beside beside;
        const char* taken;
    };
    const Case cases[] = {
        {"the user's, closed", kUser, 0700, Beside::Nothing, "beside: held"},
        {"the user's, open to all", kUser, 0777, Beside::Nothing, "shared beside: held"},
        {"the user's, others may enter", kUser, 0755, Beside::Nothing, "shared beside: held"},
        {"another account's, sticky and open", kAnother, 01777, Beside::Nothing, "shared beside: held"},
        {"another account's, open", kAnother, 0777, Beside::Nothing, "shared beside: held"},
        {"another account's, the user may enter only", kAnother, 0755, Beside::Nothing, "shared: held"},
        {"another account's, the user's file in it", kAnother, 0755, Beside::UsersFile,
         "shared beside: held"},
        {"another account's, closed", kAnother, 0700, Beside::Nothing, "shared: held"},
        {"another account's, sticky, with that account's file", kAnother, 01777, Beside::AnotherAccountsFile,
         "shared beside: refused, naming user nobody"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root, data;
        ::chmod(root.path().c_str(), 01777);
        const auto file = data / "automation_run.hold";
        if (c.beside != Beside::Nothing) {
            const auto owner = c.beside == Beside::UsersFile ? kUser : kAnother;
            data.write("automation_run.hold", "");
            ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
            ::chmod(file.c_str(), 0600);
        }
        ASSERT_EQ(::chown(data.path().c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(data.path().c_str(), c.mode), 0);

        const auto taken = in_a_child(
            [&] {
                return ::setgroups(0, nullptr) == 0 && ::setresgid(kUser, kUser, kUser) == 0 &&
                       ::setresuid(kUser, kUser, kUser) == 0;
            },
            [&]() -> std::string {
                const auto files = run_slot_place(data.path(), root.path());
                if (!files) return files.error();
                std::string answer;
                for (const auto& each : *files) answer += each == file ? "beside " : "shared ";
                answer.back() = ':';
                const auto held = engine::automation_agent_engine::take_run_slot_files(*files);
                if (!held)
                    return answer +
                           (held.error().ends_with("of another account (user nobody, uid 65534) stands there")
                                ? " refused, naming user nobody"
                                : " " + held.error());
                return answer + (*held ? " held" : " busy");
            });
        EXPECT_EQ(taken, c.taken);
    }
}

}  // namespace
}  // namespace startup
