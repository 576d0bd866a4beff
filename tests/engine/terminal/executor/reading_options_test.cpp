// Guards the option tables of the reading programs, which run without a
// question where nothing confines them: every option the gate then admits
// runs once against fixtures built to provoke a write, a change or a started
// program (input and files holding "!" commands, an operand with ":" that a
// program may take for a remote host, input larger than sort's buffer, a
// repository whose attributes name drivers that its configuration defines,
// programs a reader may start by name that leave a marker), as an unprivileged
// user, under a trace of every program started. Inside the read-only view
// where the machine makes one, a write outside the fixture folder fails
// loudly; the fixture folder must stay as it was (content, mode, times), with
// no marker, and the line may start no program but its own (a program started
// by a fixed path leaves no marker; the trace sees it). The test guards the
// tables; it does not prove them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "core/running_executable.hpp"
#include "engine/terminal/as_unprivileged.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/executor/child_environment.hpp"
#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/option_reading.hpp"
#include "engine/terminal/permissions/option_tables.hpp"
#include "engine/terminal/permissions/unconfined_admission.hpp"
#include "engine/terminal/verdict_name.hpp"
#include "engine/terminal/victim_rows.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_write;

// Kind, mode, size, the times of a change and a digest of the content of
// everything beneath, but the command's temporary folder and what it holds
// (a line stopped at its time limit may leave its temporary files there).
std::map<std::string, std::string> state_of(const fs::path& folder) {
    std::map<std::string, std::string> state;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator();
         ++entry) {
        const auto name = entry->path().lexically_relative(folder).string();
        if (name == "tmp") {
            entry.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        ::lstat(entry->path().c_str(), &st);
        std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " m" +
                           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                           " c" + std::to_string(st.st_ctim.tv_sec) + "." +
                           std::to_string(st.st_ctim.tv_nsec);
        if (entry->is_regular_file())
            line += " " + std::to_string(std::hash<std::string>{}(test_support::read_file(entry->path())));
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

// What a trace of `strace -f -e trace=execve,...` shows of a line: every file
// executed (or tried), and the paths the process that ran `program` named in
// its other calls.
struct Started {
    std::vector<std::string> programs;
    std::set<std::string> paths;
};

Started read_trace(const std::string& trace, const std::string& program) {
    Started started;
    std::string program_pid;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const auto pid = line.substr(0, line.find(' '));
        const auto quote = line.find('"');
        if (quote == std::string::npos) continue;
        const auto path = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
        if (line.find(" execve(\"") != std::string::npos) {
            started.programs.push_back(path);
            if (fs::path(path).filename() == program) program_pid = pid;
        } else if (pid == program_pid) {
            started.paths.insert(path);
        }
    }
    return started;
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
        {"git", {"", " version"}},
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

    // Runs the line as the runner would hand it to the shell; the fixture must
    // not change, and no program may start but the shell and the line's own.
    // True when the program succeeded; `started`, what the trace shows.
    bool run(const std::string& program, const std::string& line, Started* started = nullptr) {
        SCOPED_TRACE(line);
        const auto trace = place.path() / "trace";
        const std::string calls = started ? "trace=execve,%file" : "trace=execve";
        std::vector<std::string> argv = {"strace", "-f", "--seccomp-bpf", "-qq", "-e", calls,
                                         "-e",     "signal=none", "-o", trace.string(), "--"};
        argv.insert(argv.end(), in_view.begin(), in_view.end());
        argv.insert(argv.end(), {std::string(kCommandShell), "-c", line});
        std::map<std::string, std::string> env;
        for (const auto& entry : environment.entries)
            env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
        // A line runs in milliseconds; the limit is for a busy machine, where
        // strace and the read-only view take their time to start.
        const auto ran =
            core::process::run(argv, {.working_dir = fixture.string(),
                                      .extra_env = env,
                                      .timeout = std::chrono::seconds(15),
                                      .stdin_text = test_support::read_file(fixture / "in.txt")});
        EXPECT_TRUE(ran) << ran.error();
        if (!ran) return false;
        EXPECT_EQ(ran->stderr_text.find("Read-only file system"), std::string::npos) << ran->stderr_text;
        EXPECT_EQ(changed(before, state_of(fixture)), std::vector<std::string>{}) << ran->stderr_text;
        before = state_of(fixture);  // what failed is told once
        const auto traced = read_trace(test_support::read_file(trace), program);
        std::vector<std::string> others;
        for (const auto& file : traced.programs) {
            const auto name = fs::path(file).filename();
            if (name != program && name != fs::path(kCommandShell).filename() &&
                (in_view.empty() || name != fs::path(in_view.front()).filename()))
                others.push_back(file);
        }
        EXPECT_EQ(others, std::vector<std::string>{}) << "programs the line started besides " << program;
        if (started) *started = traced;
        return ran->success();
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
    ASSERT_TRUE(terminal_test::installed("strace")) << "the trace of program starts needs strace";
    if (terminal_test::ran_as_unprivileged()) return;
    // git asks whatever it would do; only its version runs.
    EXPECT_FALSE(admitted("git log -p -2"));
    fs::remove(place.path() / "home" / ".gitconfig");
    EXPECT_FALSE(admitted("git log -p -2"));
    before = state_of(fixture);
    for (const auto program : permissions::reading_programs()) {
        const auto* table = permissions::option_table(program);
        if (!table || !terminal_test::installed(std::string(program))) continue;
        const auto shape = shape_of(program);
        const std::string base = std::string(program) + shape.before;
        EXPECT_TRUE(admitted(base + shape.after)) << base + shape.after;
        for (const auto& option : options_of(*table)) {
            const auto line = base + " " + option + shape.after;
            if (admitted(line)) run(std::string(program), line);
        }
    }
}

// Clusters with a letter that takes a value in each place, put to the gate
// without the boundary and with it. Where one runs, the program itself must
// read it as the gate did: it names as paths exactly the words the gate took
// for operands (each word is a file here, so a misreading shows), and writes
// no marker through an option the gate took for a value.
TEST_F(ReadingOptions, ClustersAreReadAsTheirProgramReadsThem) {
    ASSERT_TRUE(terminal_test::installed("strace")) << "the trace of program starts needs strace";
    if (terminal_test::ran_as_unprivileged()) return;
    for (const char* name : {"x", "2", "80", "a", "n"}) boundary_write(fixture / name, "x\n");
    boundary_write(fixture / "d" / "e" / "f.txt", "f\n");
    struct Row {
        std::string line;
        std::string unconfined;  // the verdict without the boundary
        std::string confined = "allowed";
    };
    const Row rows[] = {
        // tree takes the values from the next words, and reads the letters after one as options.
        {"tree -La 1 d", "allowed"},
        {"tree -aL 1 d", "allowed"},
        {"tree -LP 2 '*.txt' d", "allowed"},
        {"tree -PaL '*.txt' 2 d", "allowed"},
        {"tree -L1 d", "asks"},
        {"tree -Lo 1 marker", "asks"},
        {"tree -aLo 1 marker", "asks"},
        {"tree -oL marker 1", "asks"},
        {"tree -Lo 1 ../marker", "asks", "asks"},
        {"tree -LaPo 1 x ../marker", "asks", "asks"},
        {"tree -HR x -L 1 ..", "asks", "asks"},
        // getopt: a letter that takes a value takes the rest of its word.
        {"ls -w80 d", "allowed"},
        {"ls -lw80 d", "allowed"},
        {"ls -lw 80 d", "allowed"},
        {"ls -wa 80 d", "allowed"},
        {"grep -A1 -e x in.txt", "allowed"},
        {"grep -nA1 -e x in.txt", "allowed"},
        {"grep -nA 1 -e x in.txt", "allowed"},
        {"grep -ie x in.txt", "allowed"},
        {"grep -ei x in.txt", "allowed"},
        {"head -n1 in.txt", "allowed"},
        {"head -vn1 in.txt", "allowed"},
        {"head -vn 1 in.txt", "allowed"},
        {"head -nv 1 in.txt", "allowed"},
        {"tail -n1 in.txt", "allowed"},
        {"tail -qn1 in.txt", "allowed"},
        {"tail -qn 2 in.txt", "allowed"},
        {"tail -nq 2 in.txt", "allowed"},
        {"sort -t: -k2 in.txt", "allowed"},
        {"sort -nk2 in.txt", "allowed"},
        {"sort -nk 2 in.txt", "allowed"},
        {"sort -to marker in.txt", "allowed"},
        {"sort -ko marker in.txt", "allowed"},
        {"sort -ot marker in.txt", "asks"},
        {"du -d1 d", "allowed"},
        {"du -ad1 d", "allowed"},
        {"du -ad 1 d", "allowed"},
        {"du -da 1 d", "allowed"},
    };
    before = state_of(fixture);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        context.kernel_confines = true;
        EXPECT_EQ(terminal_test::verdict_name(permissions::judge_command(policy, row.line, context).kind),
                  row.confined);
        context.kernel_confines = false;
        const auto verdict = permissions::judge_command(policy, row.line, context);
        EXPECT_EQ(terminal_test::verdict_name(verdict.kind), row.unconfined) << verdict.message;
        if (verdict.kind != permissions::Verdict::Kind::Allowed) continue;
        const auto command = permissions::split_simple_commands(row.line);
        ASSERT_TRUE(command && command->size() == 1);
        const auto& words = command->front().words;
        const std::string program = words.front().value;
        const auto operands = permissions::read_operands(program, {words.begin() + 1, words.end()});
        ASSERT_TRUE(operands);
        Started started;
        // A program that refused the line read nothing; what it changed is checked all the same.
        if (!run(program, row.line, &started)) continue;
        std::set<std::string> named;
        for (auto word = words.begin() + 1; word != words.end(); ++word)
            if (started.paths.contains(word->value)) named.insert(word->value);
        EXPECT_EQ(named, std::set<std::string>(operands->begin(), operands->end()));
    }
    EXPECT_FALSE(fs::exists(fixture / "marker"));
}

}  // namespace
}  // namespace engine::terminal::executor
