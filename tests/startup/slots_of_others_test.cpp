// Names another user binds hold neither the run slot nor the instance slot. An
// abstract UNIX socket name has no owner: any local account can bind one first,
// whether it computed the name or read it in /proc/net/unix while a run held
// it. So another user binds and listens on every abstract name that appeared
// while a run and this copy held their slots, and on every name an abstract
// scheme would make from the lock paths; the next run and the next start go on.
// Entries another account leaves where the slots and the lock file go refuse
// the start, saying whose they are.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "startup/single_instance.hpp"
#include "startup/slot_places.hpp"
#include "support/abstract_socket_names.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_run_slot_sharing.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

namespace fs = std::filesystem;
using engine::automation_agent_engine::RUN_SLOT;

// A process of user 65534 listening on each of `names` until the object goes.
class OtherUsersListener {
public:
    explicit OtherUsersListener(const std::set<std::string>& names) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(1);
            for (const auto& name : names) {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                if (name.size() + 1 > sizeof address.sun_path) continue;
                std::memcpy(address.sun_path + 1, name.data(), name.size());
                const int held = ::socket(AF_UNIX, SOCK_STREAM, 0);
                // A name in use by something else stays its own.
                if (::bind(held, reinterpret_cast<const sockaddr*>(&address),
                           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0)
                    ::listen(held, 4);
            }
            (void)!::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        listening_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherUsersListener() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool listening() const { return listening_; }

private:
    pid_t pid_ = -1;
    bool listening_ = false;
};

TEST(SlotsOfOthers, AbstractNamesAnotherUserBindsHoldNoSlot) {
    if (::geteuid() != 0) GTEST_SKIP() << "a process of another user needs root";
    test_support::TempDir data, runtime;
    ::chmod(data.path().c_str(), 0700);
    ::chmod(runtime.path().c_str(), 0700);
    test_support::ScopedRunSlotSharing sharing{[&] { return run_slot_place(data.path()); }};

    const auto before = test_support::abstract_socket_names();
    std::set<std::string> names;
    {
        auto run = RUN_SLOT().take();
        ASSERT_TRUE(run) << run.error();
        auto instance = check_single_instance(runtime.path());
        ASSERT_TRUE(instance) << instance.error();
        names = test_support::abstract_socket_names_since(before);
        std::move(*run).give_back({});
    }
    names.insert(test_support::abstract_slot_name(data / "automation_run.lock"));
    names.insert(test_support::abstract_slot_name(runtime / kLockFileName));
    const OtherUsersListener squatter(names);
    ASSERT_TRUE(squatter.listening());

    auto run = RUN_SLOT().take();
    EXPECT_TRUE(run) << run.error();
    if (run) std::move(*run).give_back({});
    auto instance = check_single_instance(runtime.path());
    EXPECT_TRUE(instance) << instance.error();
}

enum class Kind { Folder0700, Folder0755, Link, File, Fifo };

// Made by a process of `owner` at `path`: true when it was made.
bool made_by(uid_t owner, Kind kind, const fs::path& path) {
    const pid_t maker = ::fork();
    if (maker == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(owner, owner, owner) != 0 ||
            ::setresuid(owner, owner, owner) != 0)
            ::_exit(1);
        bool made = false;
        switch (kind) {
            case Kind::Folder0700:
                made = ::mkdir(path.c_str(), 0700) == 0;
                break;
            case Kind::Folder0755:
                made = ::mkdir(path.c_str(), 0755) == 0 && ::chmod(path.c_str(), 0755) == 0;
                break;
            case Kind::Link:
                made = ::symlink("/tmp", path.c_str()) == 0;
                break;
            case Kind::Fifo:
                made = ::mkfifo(path.c_str(), 0644) == 0;
                break;
            case Kind::File: {
                const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                made = file >= 0 && ::write(file, "left here\n", 10) == 10;
                break;
            }
        }
        ::_exit(made ? 0 : 1);
    }
    int status = 0;
    return maker > 0 && ::waitpid(maker, &status, 0) == maker && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// What a look at an entry finds: it is left exactly as it was.
std::string entry_state(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) +
           " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_nsec) + " " +
           (S_ISREG(st.st_mode) ? test_support::read_file(path) : "");
}

// Another account's entry (made by a process of that account) where a run or a
// window start would take a slot or write its lock file: the start is refused,
// naming what stands there and whose it is, the entry is left as it was, and
// nothing is held meanwhile: once the entry is gone the same start goes on.
TEST(SlotsOfOthers, AnotherAccountsEntryRefusesTheStartAndSaysWhose) {
    if (::geteuid() != 0) GTEST_SKIP() << "entries of a second account can only be made here as root";
    constexpr uid_t kUnnamed = 4242;
    if (::getpwuid(kUnnamed) != nullptr) GTEST_SKIP() << "uid " << kUnnamed << " has a name on this machine";
    const auto own = "vestrel-" + std::to_string(::getuid());

    struct Place {
        const char* what;
        // Where the entry goes, in folders of this test; the start is made there.
        std::function<fs::path()> prepare;
        std::function<std::optional<std::string>()> start;  // its refusal, if any
        std::function<std::string(const fs::path&)> refusal_start;
    };
    struct Entry {
        const char* what;
        Kind kind;
        uid_t owner;
        const char* named;
    };
    const Entry entries[] = {
        {"a folder closed to others", Kind::Folder0700, 65534,
         "a folder of another account (user nobody, uid 65534)"},
        {"a folder open to all", Kind::Folder0755, 65534,
         "a folder of another account (user nobody, uid 65534)"},
        {"a link", Kind::Link, 65534, "a symbolic link of another account (user nobody, uid 65534)"},
        {"a file", Kind::File, 65534, "a file of another account (user nobody, uid 65534)"},
        {"a FIFO", Kind::Fifo, 65534, "a FIFO of another account (user nobody, uid 65534)"},
        {"a file of an account without a name", Kind::File, kUnnamed, "a file of another account (uid 4242)"},
    };
    for (const auto& entry : entries) {
        std::unique_ptr<test_support::TempDir> shared, data, runtime, root;
        std::optional<fs::path> closed_after_making;
        const auto fresh = [&](mode_t mode) {
            auto folder = std::make_unique<test_support::TempDir>();
            ::chmod(folder->path().c_str(), mode);
            return folder;
        };
        // Made while the folder was open to others; closed again.
        const auto made_while_open = [&](const fs::path& folder, const std::string& name) {
            ::chmod(folder.c_str(), 0777);
            closed_after_making = folder;
            return folder / name;
        };
        const auto run_start = [&]() -> std::optional<std::string> {
            test_support::ScopedRunSlotSharing sharing{
                [&] { return run_slot_place(data->path(), root->path()); }};
            auto run = RUN_SLOT().take();
            if (!run) return run.error();
            std::move(*run).give_back({});
            return std::nullopt;
        };
        const auto window_start = [&]() -> std::optional<std::string> {
            auto folder = lock_folder();
            if (!folder) return folder.error();
            auto lock = check_single_instance(*folder);
            if (!lock) return lock.error();
            return std::nullopt;
        };
        const auto lock_file_refusal = [](const fs::path& at) {
            return "Failed to create lock file: " + at.string() + ": ";
        };
        const auto run_slot_refusal = [](const fs::path& at) {
            return "No automation can start: Cannot hold " + at.string() + ": ";
        };
        const auto beside_a_store = [&](mode_t mode, uid_t owner) {
            return [&, mode, owner] {
                data = fresh(mode);
                (void)!::chown(data->path().c_str(), owner, ::getgid());
                ::chmod(data->path().c_str(), mode);
                root = fresh(01777);
                return data->path() / "automation_run.hold";
            };
        };
        const auto in_the_runtime_folder = [&](const char* name) {
            return [&, name] {
                runtime = fresh(0700);
                return made_while_open(runtime->path(), name);
            };
        };
        const auto window_start_in_runtime = [&] {
            test_support::ScopedEnv env({{"XDG_RUNTIME_DIR", runtime->path().string()}});
            return window_start();
        };
        const Place places[] = {
            {"the user's own folder in the shared one, for a run",
             [&] {
                 root = fresh(01777);
                 data = fresh(0777);
                 return root->path() / own;
             },
             run_start,
             [&](const fs::path& at) { return "No automation can start: " + lock_file_refusal(at); }},
            {"the user's own folder in the shared one, for a window start",
             [&] {
                 shared = fresh(01777);
                 return shared->path() / own;
             },
             [&] {
                 test_support::ScopedEnv env(
                     {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", shared->path().string()}});
                 return window_start();
             },
             lock_file_refusal},
            {"the run slot beside a store all may write in", beside_a_store(0777, ::geteuid()), run_start,
             run_slot_refusal},
            {"the run slot beside a sticky store", beside_a_store(01777, ::geteuid()), run_start,
             run_slot_refusal},
            {"the run slot beside another account's sticky store", beside_a_store(01777, 65534), run_start,
             run_slot_refusal},
            {"the run slot in the user's own folder",
             [&] {
                 data = fresh(0755);
                 root = fresh(01777);
                 const auto run_slot = run_slot_place(data->path(), root->path()).value().front();
                 return made_while_open(run_slot.parent_path(), run_slot.filename());
             },
             run_start, run_slot_refusal},
            {"the instance slot", in_the_runtime_folder(kInstanceSlotName), window_start_in_runtime,
             [](const fs::path& at) {
                 return "Failed to create lock file: Cannot hold " + at.string() + ": ";
             }},
            {"the lock file", in_the_runtime_folder(kLockFileName), window_start_in_runtime,
             lock_file_refusal},
        };
        for (const auto& place : places) {
            SCOPED_TRACE(testing::Message() << entry.what << " at " << place.what);
            const auto at = place.prepare();
            ASSERT_TRUE(made_by(entry.owner, entry.kind, at)) << at;
            if (closed_after_making) ::chmod(closed_after_making->c_str(), 0700);
            closed_after_making.reset();
            const auto before = entry_state(at);

            const auto refused = place.start();
            ASSERT_TRUE(refused) << "started beside another account's entry";
            EXPECT_EQ(*refused, place.refusal_start(at) + entry.named + " stands there");
            EXPECT_EQ(entry_state(at), before) << "the entry is left as it was";

            std::error_code error;
            fs::remove_all(at, error);
            const auto started = place.start();
            EXPECT_FALSE(started) << "a start once the entry is gone: " << started.value_or("");
        }
    }
}

}  // namespace
}  // namespace startup
