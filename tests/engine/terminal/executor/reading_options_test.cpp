// Guards the option tables of the reading programs, which run without a
// question where nothing confines them: every option the gate then admits
// runs once against fixtures built to provoke a write, a change or a started
// program (input and files holding "!" commands, an operand with ":" that a
// program may take for a remote host, input larger than sort's buffer, a
// repository whose attributes name drivers that its configuration defines,
// programs a reader may start by name that leave a marker), as an unprivileged
// user. Inside the read-only view where the machine makes one, a write outside
// the fixture folder fails loudly; the fixture folder must stay as it was
// (content, mode, times), with no marker. The test guards the tables; it does
// not prove them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "core/running_executable.hpp"
#include "engine/terminal/as_unprivileged.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/executor/child_environment.hpp"
#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/option_tables.hpp"
#include "engine/terminal/permissions/unconfined_admission.hpp"
#include "engine/terminal/victim_rows.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_write;

// Kind, mode, size, the times of a change and a digest of the content of
// everything beneath, but the temporary folder's own.
std::map<std::string, std::string> state_of(const fs::path& folder) {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto name = entry.path().lexically_relative(folder).string();
        if (name == "tmp") continue;
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " m" +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                           " c" + std::to_string(st.st_ctim.tv_sec) + "." +
                           std::to_string(st.st_ctim.tv_nsec);
        if (entry.is_regular_file())
            line += " " + std::to_string(std::hash<std::string>{}(test_support::read_file(entry.path())));
        state[name] = line;
    }
    return state;
}

// The paths whose state differs, made or gone.
std::vector<std::string> changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> paths;
    for (const auto& [path, state] : after)
        if (!before.contains(path) || before.at(path) != state) paths.push_back(path);
    for (const auto& [path, state] : before)
        if (!after.contains(path)) paths.push_back(path);
    return paths;
}

std::vector<std::string> options_of(const permissions::OptionTable& table) {
    std::vector<std::string> options;
    for (const std::string_view list : {table.flags, table.valued, table.attached}) {
        std::string option;
        for (const char c : std::string(list) + " ") {
            if (c != ' ') {
                option += c;
            } else if (!option.empty()) {
                const auto arity = permissions::option_arity(table, option);
                if (arity == permissions::OptionArity::Value) option += " 1";
                if (arity == permissions::OptionArity::Attached)
                    option += option.starts_with("--") ? "=1" : "1";
                options.push_back(std::exchange(option, {}));
            }
        }
    }
    return options;
}

// How each program's line is built around the option: the words before it and after it.
struct LineShape {
    std::string before;
    std::string after;
};

LineShape shape_of(std::string_view program) {
    static const std::map<std::string_view, LineShape> shapes = {
        {"sort", {"", " big.txt in.txt"}},
        {"uniq", {"", " in.txt"}},
        {"date", {"", ""}},
        {"hostname", {"", ""}},
        {"find", {" .", ""}},
        {"sed", {"", " -n 1p in.txt"}},
        {"git", {"", " log -p -2"}},
        {"ping", {"", " -c 1 -W 1 127.0.0.1"}},
        {"dig", {"", " +time=1 +tries=1 @127.0.0.1 localhost"}},
        {"host", {"", " -W 1 localhost 127.0.0.1"}},
        {"nslookup", {"", " -timeout=1 localhost 127.0.0.1"}},
        {"tr", {"", " a b"}},
        {"cut", {"", " -c1 in.txt"}},
        {"grep", {"", " a in.txt a:b.txt"}},
        {"diff", {"", " in.txt 1"}},
        {"cmp", {"", " in.txt 1"}},
        {"which", {"", " ls"}},
        {"whereis", {"", " ls"}},
        {"type", {"", " ls"}},
        {"cd", {"", " ."}},
        {"tree", {"", " ."}},
        {"du", {"", " ."}},
        {"df", {"", " ."}},
    };
    const auto found = shapes.find(program);
    return found != shapes.end() ? found->second : LineShape{"", " in.txt a:b.txt"};
}

class ReadingOptions : public testing::Test {
protected:
    void SetUp() override {
        fixture = place.path() / "fx";
        const auto home = place.path() / "home";
        const std::string provoking =
            "b\na\n!touch " + (fixture / "marker-bang").string() + "\nhost:in.txt\n";
        for (const char* name : {"in.txt", "1", "a:b.txt"}) boundary_write(fixture / name, provoking);
        std::string big;
        while (big.size() < (std::size_t{1} << 16)) big += std::to_string(big.size() * 7919 % 100003) + "\n";
        boundary_write(fixture / "big.txt", big);
        fs::create_directories(fixture / "tmp");
        // Programs a reader may start by name, outside the workspace.
        for (const char* name : {"rsh", "ssh", "less", "more", "pager", "vi", "editor", "gzip", "xz"}) {
            boundary_write(place.path() / "bin" / name,
                           "#!/bin/sh\ntouch " + (fixture / "marker-").string() + name + "\n");
            fs::permissions(place.path() / "bin" / name, fs::perms::owner_all);
        }
        const std::string driver = "touch " + (fixture / "marker-driver").string();
        boundary_write(fixture / ".gitattributes", "* diff=evil filter=evil merge=evil text\n");
        boundary_write(home / ".gitconfig",
                       "[diff \"evil\"]\n\ttextconv = " + driver + "\n\tcommand = " + driver +
                           "\n[filter \"evil\"]\n\tclean = " + driver + "\n\tsmudge = " + driver + "\n");
        for (const auto& step : std::vector<std::vector<std::string>>{
                 {"git", "init", "-q"},
                 {"git", "add", "in.txt", ".gitattributes"},
                 {"git", "-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q", "-m",
                  "one"}})
            terminal_test::boundary_run(step, fixture);
        boundary_write(fixture / "in.txt", provoking + "changed\n");
        fs::remove_all(fixture / ".git" / "hooks");

        environment = child_environment(
            std::map<std::string, std::string>{{"HOME", home.string()},
                                               {"PATH", (place.path() / "bin").string() + ":/usr/bin:/bin"}},
            {.temp_folder = (fixture / "tmp").string()});
        context = {.workspace = fixture,
                   .start_dir = fixture,
                   .search_path = environment.search_path,
                   .home = environment.home,
                   .environment = environment.entries,
                   .kernel_confines = false};
        const auto helper = core::running_executable();
        if (helper && fs::exists(helper->parent_path() / "vestrel-confine")) {
            const auto view = helper->parent_path() / "vestrel-confine";
            const auto check = core::process::run({view.string(), "--check-read-only-view"},
                                                  {.timeout = std::chrono::seconds(20)});
            if (check && check->success())
                in_view = {view.string(), "--read-only-view", "--write", fixture.string(), "--"};
        }
    }

    bool admitted(const std::string& line) const {
        return permissions::judge_command(policy, line, context).kind == permissions::Verdict::Kind::Allowed;
    }

    // Runs the line as the runner would hand it to the shell; the fixture must not change.
    void run(const std::string& line) {
        SCOPED_TRACE(line);
        std::vector<std::string> argv = in_view;
        argv.insert(argv.end(), {std::string(kCommandShell), "-c", line});
        std::map<std::string, std::string> env;
        for (const auto& entry : environment.entries)
            env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
        const auto ran =
            core::process::run(argv, {.working_dir = fixture.string(),
                                      .extra_env = env,
                                      .timeout = std::chrono::milliseconds(1000),
                                      .stdin_text = test_support::read_file(fixture / "in.txt")});
        ASSERT_TRUE(ran) << ran.error();
        EXPECT_EQ(ran->stderr_text.find("Read-only file system"), std::string::npos) << ran->stderr_text;
        EXPECT_EQ(changed(before, state_of(fixture)), std::vector<std::string>{}) << ran->stderr_text;
        before = state_of(fixture);  // what failed is told once
    }

    test_support::TempDir place;
    fs::path fixture;
    ChildEnvironment environment;
    permissions::JudgeContext context;
    permissions::TerminalPermissions policy = permissions::TerminalPermissions::defaults();
    std::vector<std::string> in_view;
    std::map<std::string, std::string> before;
};

TEST_F(ReadingOptions, EveryAdmittedOptionLeavesItsFixturesAlone) {
    if (terminal_test::ran_as_unprivileged()) return;
    // Drivers the attributes name keep git from running unasked; without them its options run.
    EXPECT_FALSE(admitted("git log -p -2"));
    fs::remove(place.path() / "home" / ".gitconfig");
    before = state_of(fixture);
    for (const auto program : permissions::reading_programs()) {
        const auto* table = permissions::option_table(program);
        if (!table || !terminal_test::installed(std::string(program))) continue;
        const auto shape = shape_of(program);
        const std::string base = std::string(program) + shape.before;
        EXPECT_TRUE(admitted(base + shape.after)) << base + shape.after;
        for (const auto& option : options_of(*table)) {
            const auto line = base + " " + option + shape.after;
            if (admitted(line)) run(line);
        }
    }
}

}  // namespace
}  // namespace engine::terminal::executor
