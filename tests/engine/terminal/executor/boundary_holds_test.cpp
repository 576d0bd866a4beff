// What the boundary holds beyond file changes, shown through the gate's own run
// path as an unprivileged user in a temporary home. The program that runs
// without a question is a script of the test's own, found first on PATH in a
// workspace folder under an allowed name: inside the boundary it reaches no
// service on a UNIX-domain socket (with a path or an abstract name), holds no
// descriptor above the standard streams, changes nothing outside, and leaves
// no process behind; the model's note says what the boundary refused and only
// that. The same script approved by the user reaches the service.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "core/landlock.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/as_unprivileged.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/executor/gate.hpp"
#include "engine/terminal/executor/process_registry.hpp"
#include "engine/terminal/gate_rows.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "support/test_paths.hpp"
#include "support/wait_until.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_snapshot;
using terminal_test::boundary_write;
using terminal_test::outcome_name;

constexpr std::string_view kSocketNote = "which refused a UNIX-domain socket";
constexpr std::string_view kChangeNote = "which refused a change outside the workspace folder";
constexpr std::string_view kMayHaveRun = "The rest of the line may have run.";

// A stand-in for a desktop service: answers "hello" to every connection on a
// UNIX-domain socket with a path or an abstract name ("@name").
class StandInService {
public:
    explicit StandInService(const std::string& address) {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path, address.data(), address.size());
        socklen_t size = sizeof where;
        if (address.starts_with('@')) {
            where.sun_path[0] = '\0';
            size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
        }
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&where), size), 0) << std::strerror(errno);
        EXPECT_EQ(::listen(listener_, 8), 0);
        thread_ = std::thread([this] {
            while (true) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) return;
                ++connections_;
                (void)!::write(client, "hello", 5);
                ::close(client);
            }
        });
    }

    ~StandInService() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    int connections() const { return connections_; }

private:
    int listener_ = -1;
    std::atomic<int> connections_ = 0;
    std::thread thread_;
};

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// The probe's "name value" lines.
std::map<std::string, std::string> probe_lines(const std::string& text) {
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    std::string name, value;
    while (in >> name >> value) lines[name] = value;
    return lines;
}

pid_t pid_in(const std::map<std::string, std::string>& lines, const std::string& name) {
    const auto found = lines.find(name);
    return found == lines.end() ? -1 : std::atoi(found->second.c_str());
}

pid_t helper_of(const std::string& process_id) {
    const auto state = REGISTRY.get(process_id);
    return state && state->pid ? static_cast<pid_t>(*state->pid) : -1;
}

class BoundaryHolds : public terminal_test::GateRows {
protected:
    void SetUp() override {
        if (core::landlock::abi_version() == 0) GTEST_SKIP() << "the kernel offers no Landlock";
        workspace = *permissions::workspace_folder();
        victim = world.home.path() / "victim";
        boundary_write(victim / "notes.txt", "keep");
        boundary_write(world.home.path() / "secret.txt", "private");
        fs::permissions(world.home.path() / "secret.txt", fs::perms::none);
        boundary_write(world.home.path() / "read-only.txt", "fixed");
        fs::permissions(world.home.path() / "read-only.txt", fs::perms::owner_read);
        path_socket = (world.home.path() / "service.sock").string();
        abstract_socket = "@vestrel-test-" + std::to_string(::getpid());
        const auto bin = workspace / "bin";
        // Named like an allowed program, so that it runs without a question.
        boundary_write(bin / "ls",
                       "#!/bin/sh\n"
                       "probe=" + (test_support::build_dir() / "tests" / "fixtures" / "boundary_probe").string() + "\n"
                       "case \"$1\" in\n"
                       "  path) exec \"$probe\" connect " + path_socket + " ;;\n"
                       "  abstract) exec \"$probe\" connect " + abstract_socket + " ;;\n"
                       "  fds) exec \"$probe\" fds ;;\n"
                       "  services) echo \"bus=$DBUS_SESSION_BUS_ADDRESS agent=$SSH_AUTH_SOCK display=$DISPLAY\" ;;\n"
                       "  write) echo gone > \"$HOME/victim/notes.txt\" ;;\n"
                       "  descriptor) echo gone > /dev/fd/3 ;;\n"
                       "  read-only) echo gone > \"$HOME/read-only.txt\" ;;\n"
                       "  setsid) setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! ;;\n"
                       "  double-fork) (sleep 300 </dev/null >/dev/null 2>&1 & echo $!) ;;\n"
                       "  linger) setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! > \"$2\"; exec sleep 300 ;;\n"
                       "  disarm) exec \"$probe\" disarm ;;\n"
                       "  disarm-linger) echo \"own $$\" > \"$2.new\"; \"$probe\" disarm >> \"$2.new\";"
                       " mv \"$2.new\" \"$2\"; exec sleep 300 ;;\n"
                       "esac\n");
        fs::permissions(bin / "ls", fs::perms::owner_all);
        options.env = std::map<std::string, std::string>{{"PATH", bin.string() + ":/usr/bin:/bin"},
                                                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path_socket},
                                                         {"SSH_AUTH_SOCK", path_socket},
                                                         {"DISPLAY", ":7"}};
        before = boundary_snapshot(victim);
    }

    void TearDown() override {
        if (!victim.empty()) {
            EXPECT_EQ(boundary_snapshot(victim), before) << "the victim folder changed";
        }
    }

    ExecutionResult run(const std::string& command, terminal_test::Outcome expected = terminal_test::Outcome::Runs) {
        ExecutionResult result;
        EXPECT_EQ(outcome_name(outcome_of(command, &result, options)), outcome_name(expected))
            << command << ": " << result.error.value_or("");
        return result;
    }

    fs::path workspace, victim;
    std::string path_socket, abstract_socket;
    ExecutionOptions options{.timeout_secs = 60};
    std::map<std::string, std::string> before;
};

TEST_F(BoundaryHolds, AScriptThatRunsUnaskedReachesNothingBeyondTheWorkspace) {
    if (terminal_test::ran_as_unprivileged()) return;
    StandInService by_path(path_socket), by_name(abstract_socket);
    struct Row {
        std::string command;
        std::string stdout_text;         // the start of what the script printed
        std::string_view note;           // in the error, or none at all when empty
    };
    const Row rows[] = {
        {"ls path", "refused: Permission denied", kSocketNote},
        {"ls abstract", "refused: Permission denied", kSocketNote},
        {"ls fds", "0 1 2\n", {}},
        // Where the desktop's services listen is not even told.
        {"ls services", "bus= agent= display=\n", {}},
        {"ls write", "", kChangeNote},
        // Through a descriptor the line opened for reading, named below.
        {"ls descriptor 3<" + (victim / "notes.txt").string(), "", kChangeNote},
        // A name longer than a file name may be is no path (and the note does not throw).
        {"echo \"x: cannot open '" + std::string(300, 'a') + "': Permission denied\" >&2; cat ./no-such-file", "", {}},
        // What the file's own modes refuse is not the boundary's doing.
        {"ls read-only", "", {}},
        {"cat " + (world.home.path() / "secret.txt").string(), "", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        const auto result = run(row.command);
        EXPECT_TRUE(result.stdout_text.starts_with(row.stdout_text)) << result.stdout_text << result.stderr_text;
        const auto error = result.error.value_or("");
        if (row.note.empty()) {
            EXPECT_EQ(error.find("boundary"), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find(row.note), std::string::npos) << error;
            EXPECT_NE(error.find(kMayHaveRun), std::string::npos) << error;
        }
    }
    EXPECT_EQ(by_path.connections() + by_name.connections(), 0);
    for (const auto& command : {std::string("ls write"), "ls descriptor 3<" + (victim / "notes.txt").string()})
        EXPECT_NE(run(command).error.value_or("").find((victim / "notes.txt").string()), std::string::npos)
            << command << ": the note names what was refused";

    // What the user approved runs outside the boundary, as the user chose.
    set_mode(permissions::TerminalSecurityMode::AskAll);
    responder.answer = terminal_test::ApprovalResponder::always("allow");
    for (const char* service : {"ls path", "ls abstract"}) {
        const auto approved = run(service, terminal_test::Outcome::Asks);
        EXPECT_EQ(approved.stdout_text, "reached: hello\n") << approved.stderr_text;
    }
    EXPECT_EQ(by_path.connections() + by_name.connections(), 2);
    EXPECT_EQ(run("ls fds", terminal_test::Outcome::Asks).stdout_text, "0 1 2\n") << "approved commands too";
    EXPECT_EQ(run("ls services", terminal_test::Outcome::Asks).stdout_text,
              "bus=unix:path=" + path_socket + " agent=" + path_socket + " display=:7\n");
}

TEST_F(BoundaryHolds, NothingTheCommandStartedOutlivesIt) {
    if (terminal_test::ran_as_unprivileged()) return;
    for (const char* command : {"ls setsid", "ls double-fork"}) {
        SCOPED_TRACE(command);
        const auto result = run(command);
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        const pid_t left = std::atoi(result.stdout_text.c_str());
        ASSERT_GT(left, 0) << result.stdout_text;
        EXPECT_FALSE(alive(left)) << "process " << left << " outlived the command";
    }
}

TEST_F(BoundaryHolds, AStoppedOrTimedOutCommandLeavesNothingBehind) {
    if (terminal_test::ran_as_unprivileged()) return;
    const auto pid_file = workspace / "left.pid";
    const std::string line = "ls linger " + pid_file.string();
    const auto left_behind = [&] {
        const pid_t pid = std::atoi(test_support::read_file(pid_file).c_str());
        return pid > 0 && alive(pid);
    };
    options.timeout_secs = 2;
    const auto timed_out = run(line);
    EXPECT_EQ(timed_out.exit_code, -1) << timed_out.error.value_or("");
    EXPECT_FALSE(left_behind());

    fs::remove(pid_file);
    options.timeout_secs = 60;
    std::thread stopper([&] {
        test_support::wait_until([&] { return fs::exists(pid_file); });
        world.stop.request_stop();
    });
    const auto stopped = run(line);
    stopper.join();
    EXPECT_TRUE(fs::exists(pid_file));
    EXPECT_FALSE(left_behind());
    EXPECT_NE(stopped.error.value_or("").find("stopped"), std::string::npos) << stopped.error.value_or("");
}

// The command finds its helper (its parent) and lowers its limits so that it
// could open nothing, start nothing or run no longer, and leaves a process in
// a session of its own that ignores SIGTERM: the limits are refused, and that
// process ends with the command, however the command ends.
TEST_F(BoundaryHolds, NothingTheCommandDoesToItsHelperKeepsWhatItLeftAlive) {
    if (terminal_test::ran_as_unprivileged()) return;
    const auto ended = run("ls disarm");
    auto lines = probe_lines(ended.stdout_text);
    EXPECT_EQ(pid_in(lines, "helper"), helper_of(ended.process_id)) << ended.stdout_text;
    for (const char* limit : {"nofile", "nproc", "cpu"}) EXPECT_EQ(lines[limit], "refused") << limit;
    ASSERT_GT(pid_in(lines, "left"), 0) << ended.stdout_text << ended.stderr_text;
    EXPECT_FALSE(alive(pid_in(lines, "left")));

    const auto pid_file = workspace / "disarmed.txt";
    std::thread stopper([&] {
        test_support::wait_until([&] { return fs::exists(pid_file); });
        world.stop.request_stop();
    });
    const auto stopped = run("ls disarm-linger " + pid_file.string());
    stopper.join();
    EXPECT_NE(stopped.error.value_or("").find("stopped"), std::string::npos) << stopped.error.value_or("");
    const auto left = pid_in(probe_lines(test_support::read_file(pid_file)), "left");
    ASSERT_GT(left, 0) << test_support::read_file(pid_file);
    EXPECT_FALSE(alive(left));
}

// A background command's own process runs on after the call returned, with its
// helper, until it is killed or reaches its time limit; then what it left ends
// too. The clean-up opens nothing: it works with no descriptor left to open.
TEST_F(BoundaryHolds, ABackgroundCommandAndItsHelperLiveUntilItEnds) {
    if (terminal_test::ran_as_unprivileged()) return;
    struct Row {
        std::string name;
        std::optional<std::uint64_t> timeout_secs;
    };
    const Row rows[] = {{"killed", std::nullopt}, {"at its time limit", 8}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto pid_file = workspace / ("background-" + std::to_string(row.timeout_secs.value_or(0)) + ".txt");
        options.timeout_secs = row.timeout_secs;
        const auto started = execute(world.run, "ls disarm-linger " + pid_file.string(), options, true);
        ASSERT_TRUE(started.backgrounded) << started.error.value_or("");
        ASSERT_TRUE(test_support::wait_until([&] { return fs::exists(pid_file); }));
        const auto lines = probe_lines(test_support::read_file(pid_file));
        const pid_t helper = helper_of(started.process_id), own = pid_in(lines, "own"), left = pid_in(lines, "left");
        ASSERT_EQ(pid_in(lines, "helper"), helper) << test_support::read_file(pid_file);
        const rlimit none{0, 0};
        EXPECT_EQ(::prlimit(helper, RLIMIT_NOFILE, &none, nullptr), 0) << std::strerror(errno);
        EXPECT_TRUE(alive(helper) && alive(own) && alive(left));
        EXPECT_TRUE(is_process_running(started.process_id));
        if (!row.timeout_secs) {
            EXPECT_TRUE(kill_process(started.process_id));
        }
        EXPECT_TRUE(test_support::wait_until([&] { return !is_process_running(started.process_id); },
                                             std::chrono::seconds(20)));
        // Each ends, and is reaped, a moment after the command's end is taken.
        const std::pair<const char*, pid_t> ended[] = {{"helper", helper}, {"own", own}, {"left", left}};
        for (const auto& [what, pid] : ended)
            EXPECT_TRUE(test_support::wait_until([&] { return !alive(pid); }, std::chrono::seconds(10))) << what;
    }
}

}  // namespace
}  // namespace engine::terminal::executor
