// Names another user binds hold neither the run slot nor the instance slot. An
// abstract UNIX socket name has no owner: any local account can bind one first,
// whether it computed the name or read it in /proc/net/unix while a run held
// it. So another user binds and listens on every abstract name that appeared
// while a run and this copy held their slots, and on every name an abstract
// scheme would make from the lock paths; the next run and the next start go on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "startup/single_instance.hpp"
#include "startup/slot_places.hpp"
#include "support/abstract_socket_names.hpp"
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
    auto place = run_slot_place(data.path());
    ASSERT_TRUE(place) << place.error();
    test_support::ScopedRunSlotSharing sharing{*place};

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

}  // namespace
}  // namespace startup
