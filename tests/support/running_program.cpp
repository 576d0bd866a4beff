/*
 * Starts the built program through a shell that sends its output to a log file. It runs with
 * private runtime, data and home folders under one root and a free loopback port for the web
 * view's inspector server, then connects to the page through that port. A test then runs script in
 * the page, captures the main window with xwininfo and import, and runs the invoke tool with the
 * same environment and data folder. stop sends SIGTERM and empties child_, so only the first call
 * stops anything; the destructor stops a program still running.
 */
#include "support/running_program.hpp"

#include <signal.h>

#include "core/process.hpp"
#include "support/free_port.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

extern char** environ;

namespace test_support {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPageLimit = 60s;
constexpr auto kProgramStopLimit = 30s;

// Starts the program with its output in a file, so that nothing has to drain a pipe.
constexpr const char* kStartScript = R"sh(log=$1; shift; exec "$@" >"$log" 2>&1)sh";

// The main window is the one of the program's class with the main window's size.
constexpr const char* kScreenshotScript = R"sh(
id=$(xwininfo -root -tree | awk '/\("vestrel" "Vestrel"\)  1200x720/ {print $1; exit}')
[ -n "$id" ] || { echo "no main window on $DISPLAY" >&2; exit 1; }
exec /usr/bin/import -window "$id" "$1"
)sh";

// Copies the current environment without any VESTREL_ variable, drops entries lacking '=', then
// lets overrides win. The map keeps one entry per name, so the result is in name order.
std::vector<std::string> environment_entries(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals == std::string::npos || text.starts_with("VESTREL_")) continue;
        all[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : overrides) all[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : all) entries.push_back(name + "=" + value);
    return entries;
}

}  // namespace

core::Result<std::unique_ptr<RunningProgram>> RunningProgram::start(
    const fs::path& root, const std::map<std::string, std::string>& environment,
    const std::vector<std::string>& args) {
    // The private constructor leaves start as the only way to make one. The run folder gets
    // owner-only permissions, as XDG_RUNTIME_DIR requires.
    std::unique_ptr<RunningProgram> program(new RunningProgram);
    program->root_ = root;
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    const auto debugging_port = free_loopback_port();
    program->environment_ = {
        {"XDG_RUNTIME_DIR", (root / "run").string()},
        {"XDG_DATA_HOME", (root / "data").string()},
        {"HOME", (root / "home").string()},
        {"SHELL", "/bin/sh"},
        // Credentials stay in the program's database, where the tool reads them too.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
        {"VESTREL_BRIDGE_LISTEN", "127.0.0.1:0"},
        {"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:" + std::to_string(debugging_port)},
    };
    // Test entries replace the defaults above, HOME and the bridge address included.
    for (const auto& [name, value] : environment) program->environment_[name] = value;

    const auto program_path = build_dir() / "src" / "vestrel";
    // The script takes the log path as $1, shifts it off and execs the program with the rest, so
    // the child's pid becomes the program's own.
    std::vector<std::string> argv{"/bin/sh", "-c", kStartScript, "sh", (root / "program.log").string(),
                                  program_path.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto child = core::process::Child::spawn(argv, {.environment = environment_entries(program->environment_)});
    if (!child) return core::fail("cannot start " + program_path.string() + ": " + child.error());
    program->child_ = std::move(*child);

    auto remote_page = RemotePage::connect(debugging_port, kPageLimit);
    // The log is appended to explain the failure. Returning destroys program, whose destructor
    // stops the child already started.
    if (!remote_page) return core::fail(remote_page.error() + "\n" + program->output());
    program->remote_page_ = std::move(*remote_page);
    return program;
}

RunningProgram::~RunningProgram() {
    // A destructor cannot report stop's failure, so its result is dropped.
    if (child_) (void)stop();
}

core::Result<nlohmann::json> RunningProgram::page(const std::string& body) { return remote_page_->run(body); }

// The script takes the first window of the program's class sized 1200x720 from the root tree and
// captures it; its stderr explains a missing window.
core::Result<void> RunningProgram::screenshot(const fs::path& file) const {
    fs::create_directories(file.parent_path());
    auto out =
        core::process::run({"/bin/sh", "-c", kScreenshotScript, "sh", file.string()}, {.timeout = 20s});
    if (!out) return core::fail(out.error());
    if (!out->success()) return core::fail("screenshot failed: " + out->stderr_text);
    return {};
}

core::Result<int> RunningProgram::stop() {
    if (!child_) return core::fail("the program was stopped already");
    // Moving child_ out makes a second stop fail and keeps the destructor from stopping again; the
    // page connection is closed before the program is asked to end.
    auto child = std::move(child_);
    remote_page_.reset();
    // The program alone, as a quit from the desktop would: it ends its web
    // view's own processes itself, and they write the page's storage on the way.
    ::kill(child->pid(), SIGTERM);
    auto ended = child->wait(kProgramStopLimit);
    if (!ended) {
        (void)child->signal_group(SIGKILL);
        child->wait(kProgramStopLimit);
        return core::fail("the program did not end within 30 s of SIGTERM\n" + output());
    }
    // The outer check tells whether the wait ended in time, this one whether waiting itself
    // failed; an absent exit code means a signal ended the program.
    if (!*ended) return core::fail(ended->error());
    if (!(*ended)->exit_code) return core::fail("the program ended by a signal\n" + output());
    return *(*ended)->exit_code;
}

// XDG_DATA_HOME from start joined with the program's application folder.
fs::path RunningProgram::data_folder() const { return root_ / "data" / "com.vestrel.dev"; }

std::string RunningProgram::output() const { return read_file(root_ / "program.log"); }

// The tool gets the program's environment through extra_env and a 30 s limit. parse is called
// without exceptions, so output that is not JSON is reported with its text.
core::Result<nlohmann::json> invoke_tool(const RunningProgram& program, const std::string& name,
                                         const nlohmann::json& args) {
    const auto tool = build_dir() / "tools" / "vestrel-invoke";
    auto out =
        core::process::run({tool.string(), "--data-dir", program.data_folder().string(), name, args.dump()},
                           {.extra_env = program.environment(), .timeout = 30s});
    if (!out) return core::fail(out.error());
    if (!out->success()) return core::fail(name + " failed: " + out->stderr_text);
    auto answer = nlohmann::json::parse(out->stdout_text, nullptr, false);
    if (answer.is_discarded()) return core::fail(name + " printed no JSON: " + out->stdout_text);
    return answer;
}

}  // namespace test_support
