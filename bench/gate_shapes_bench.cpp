// Cost of the gate's judgement of one line shaped against its own reading, at
// 1 KB to 1 MB: the shapes whose cost lies in reading the line alone (the
// tests' list, support/gate_line_shapes.hpp: brace groups, nested
// substitutions, a long path and option cluster, operands after a long `cd`,
// shells of their own, here-documents, arithmetic and case arms, env's split
// string, and the text printf and echo pipe into a shell), and beside them
// many patterns in a folder of 200 files, distinct patterns that
// walk through a link to "/", a "*" before a long run of "[" that never closes
// over 100,000 files and over 100 long names made of "[", and many git
// commands in a repository. Time should
// grow in proportion to the line's length; so should the peak memory, reported
// as the counter peak_rss_mb (the process's peak so far: run the sizes in
// rising order, one shape at a time with --benchmark_filter, to read it per shape). Logging is off: what is
// measured is the judgement, not the log sinks. Each shape's 1 MB line is also judged with a stop requested
// 20 ms after it starts ("stopped", beside the control "judged"): its time is how long the judgement goes on
// after the stop.
//
// Beside the judgement, what keeping the policy fresh costs it: before every
// judgement the store compares the policy file's identity with the one it last
// read or wrote ("unchanged": one stat under the shared lock), and before every
// change it reads the file and judges its trust ("change check"); a file
// another writer changed is read again and this process's changes applied over
// it ("changed", the rewrite itself not timed). The control is the judgement of
// an everyday line ("everyday line").

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>

#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/module_log.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "support/gate_line_shapes.hpp"
#include "support/policy_file.hpp"

namespace {

namespace fs = std::filesystem;
namespace permissions = engine::terminal::permissions;
using permissions::TerminalSecurityMode;

// A temporary folder, removed with all it holds when the program ends.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "vestrel-gate-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A workspace of 200 files that is a git repository, with a link to "/" in a folder of its own.
const fs::path& workspace() {
    static const TemporaryFolder root;
    static const fs::path folder = [] {
        const auto ws = root.path() / "ws";
        fs::create_directories(ws);
        for (int i = 0; i < 200; ++i) std::ofstream(ws / ("file" + std::to_string(i)));
        fs::create_directories(ws / "links");
        fs::create_directory_symlink("/", ws / "links" / "up");
        const std::string init = "git init -q '" + ws.string() + "'";
        if (std::system(init.c_str()) != 0) std::abort();
        return ws;
    }();
    return folder;
}

// A folder of the workspace holding `count` empty files named by `name(i)`, made once.
template <class Name>
void fill_once(const fs::path& folder, int count, Name name) {
    if (fs::exists(folder)) return;
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) std::ofstream(folder / name(i));
}

// `part` repeated after `head` until the line holds about the benchmark's size, then `last`.
std::string sized(std::string head, std::string_view part, std::string_view last, std::int64_t bytes) {
    return test_support::sized(std::move(head), part, last, static_cast<std::size_t>(bytes));
}

// How long after its start the stopped judgement of a line is stopped.
constexpr auto kStopAfter = std::chrono::milliseconds(20);

// The judgement of `line` is stopped kStopAfter after it starts: the time it
// goes on after the stop, which the iteration's time is.
void stop_to_return(benchmark::State& state, const std::string& line,
                    const permissions::TerminalPermissions& policy, permissions::JudgeContext context) {
    using Clock = std::chrono::steady_clock;
    double longest = 0;
    for (auto _ : state) {
        std::stop_source stop;
        context.stop = stop.get_token();
        Clock::time_point returned;
        std::thread judging([&] {
            benchmark::DoNotOptimize(permissions::judge_command(policy, line, context));
            returned = Clock::now();
        });
        std::this_thread::sleep_for(kStopAfter);
        const auto stopped = Clock::now();
        stop.request_stop();
        judging.join();
        const std::chrono::duration<double> after = std::max(returned - stopped, Clock::duration::zero());
        state.SetIterationTime(after.count());
        longest = std::max(longest, after.count() * 1000);
    }
    state.counters["longest_stop_to_return_ms"] = longest;
}

// With `stop`, the time the judgement goes on after a stop, beside the
// judgement to its end without one (the control).
void judge(benchmark::State& state, const std::string& line, TerminalSecurityMode mode, bool stop) {
    permissions::logger()->set_level(spdlog::level::off);
    auto policy = permissions::TerminalPermissions::defaults();
    policy.security_mode = mode;
    const permissions::JudgeContext context{.workspace = workspace(),
                                            .start_dir = workspace(),
                                            .search_path = {"/usr/bin", "/bin"},
                                            .home = workspace().parent_path().string(),
                                            .environment = {"HOME=" + workspace().parent_path().string()}};
    if (stop) return stop_to_return(state, line, policy, context);
    for (auto _ : state) benchmark::DoNotOptimize(permissions::judge_command(policy, line, context));
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_GatePatterns(benchmark::State& state, bool stop) {
    judge(state, sized("rm", " *", "", state.range(0)), TerminalSecurityMode::Allowlist, stop);
}

void BM_GatePatternsThroughLink(benchmark::State& state, bool stop) {
    std::string line = "rm -f";
    for (int i = 0; static_cast<std::int64_t>(line.size()) < state.range(0); ++i)
        line += " links/*/*/*/*/*/*/x" + std::to_string(i);
    judge(state, line, TerminalSecurityMode::Allowlist, stop);
}

void BM_GatePatternBracketsOverManyFiles(benchmark::State& state, bool stop) {
    fill_once(workspace() / "many", 100000, [](int i) { return "f" + std::to_string(i); });
    judge(state, sized("rm -f many/*", "[", "x", state.range(0)), TerminalSecurityMode::Allowlist, stop);
}

void BM_GatePatternBracketsOverBracketNames(benchmark::State& state, bool stop) {
    fill_once(workspace() / "brackets", 100, [](int i) { return std::string(250, '[') + std::to_string(i); });
    judge(state, sized("rm -f brackets/*", "[", "x", state.range(0)), TerminalSecurityMode::Allowlist, stop);
}

void BM_GateGitCommands(benchmark::State& state, bool stop) {
    judge(state, sized("echo >a", "; git status", "", state.range(0)), TerminalSecurityMode::Allowlist, stop);
}

// A line of everyday commands in mode Full, plain or after a brace expansion
// at its start whose words cost more than the budget holds ("spent"): once
// the budget is spent, the rest of the line costs about what reading it does.
void BM_GateBudget(benchmark::State& state, bool spent) {
    std::string head = "touch a; ";
    if (spent)
        for (int group = 0; group < 40; ++group) head.insert(6, "{a,b}");
    judge(state, sized(std::move(head), "ls ./a; ", "", state.range(0)), TerminalSecurityMode::Full, false);
}

// A home folder of its own holding a policy file of the defaults; the policy read from it.
void policy_in_a_home_of_its_own() {
    static const TemporaryFolder home;
    static const bool saved = [] {
        permissions::logger()->set_level(spdlog::level::off);
        ::setenv("HOME", home.path().c_str(), 1);
        return test_support::save_policy(permissions::TerminalPermissions::defaults()).has_value();
    }();
    if (!saved) std::abort();
    benchmark::DoNotOptimize(permissions::get_permissions()->security_mode);
}

void BM_PolicyEverydayLine(benchmark::State& state) {
    policy_in_a_home_of_its_own();
    const auto policy = *permissions::get_permissions();
    const permissions::JudgeContext context{.workspace = workspace(),
                                            .start_dir = workspace(),
                                            .search_path = {"/usr/bin", "/bin"},
                                            .home = workspace().parent_path().string()};
    for (auto _ : state)
        benchmark::DoNotOptimize(permissions::judge_command(policy, "ls -la | grep -c x", context));
}

void BM_PolicyUnchanged(benchmark::State& state) {
    policy_in_a_home_of_its_own();
    for (auto _ : state) benchmark::DoNotOptimize(permissions::get_permissions()->security_mode);
}

void BM_PolicyChangeCheck(benchmark::State& state) {
    policy_in_a_home_of_its_own();
    for (auto _ : state) benchmark::DoNotOptimize(permissions::get_permissions_mut()->security_mode);
}

void BM_PolicyChanged(benchmark::State& state) {
    policy_in_a_home_of_its_own();
    const auto file = *permissions::config_path();
    auto policy = permissions::TerminalPermissions::defaults();
    for (auto _ : state) {
        state.PauseTiming();
        // Another writer's change, a fragment more or less each time, so the size tells it too.
        if (policy.blocklist.size() > permissions::TerminalPermissions::default_blocklist().size())
            policy.blocklist.pop_back();
        else
            policy.blocklist.push_back("shutdown");
        std::ofstream(file) << permissions::to_file_text(policy);
        state.ResumeTiming();
        benchmark::DoNotOptimize(permissions::get_permissions()->blocklist.size());
    }
}

BENCHMARK(BM_PolicyEverydayLine)->Name("BM_PolicyFreshness/everyday line")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolicyUnchanged)->Name("BM_PolicyFreshness/unchanged")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolicyChangeCheck)->Name("BM_PolicyFreshness/change check")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolicyChanged)->Name("BM_PolicyFreshness/changed")->Unit(benchmark::kMicrosecond);

// Each shape judged to its end at each size, then its 1 MB line stopped.
#define GATE_SHAPE(name)                   \
    BENCHMARK_CAPTURE(name, judged, false) \
        ->Arg(1 << 10)                     \
        ->Arg(10 << 10)                    \
        ->Arg(100 << 10)                   \
        ->Arg(1 << 20)                     \
        ->Unit(benchmark::kMillisecond)    \
        ->Complexity();                    \
    BENCHMARK_CAPTURE(name, stopped, true)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)

// The shapes whose cost lies in reading the line alone, registered as GATE_SHAPE does.
const bool kReadingShapes = [] {
    for (const auto& shape : test_support::reading_shapes()) {
        const auto mode = shape.full_mode ? TerminalSecurityMode::Full : TerminalSecurityMode::Allowlist;
        for (const bool stop : {false, true}) {
            const auto name = "BM_Gate" + std::string(shape.name) + (stop ? "/stopped" : "/judged");
            auto* run =
                benchmark::RegisterBenchmark(name.c_str(), [shape, mode, stop](benchmark::State& state) {
                    judge(state, shape.line(static_cast<std::size_t>(state.range(0))), mode, stop);
                });
            if (stop)
                run->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);
            else
                run->Arg(1 << 10)
                    ->Arg(10 << 10)
                    ->Arg(100 << 10)
                    ->Arg(1 << 20)
                    ->Unit(benchmark::kMillisecond)
                    ->Complexity();
        }
    }
    return true;
}();

BENCHMARK_CAPTURE(BM_GateBudget, plain, false)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(BM_GateBudget, spent, true)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

GATE_SHAPE(BM_GatePatterns);
GATE_SHAPE(BM_GatePatternsThroughLink);
GATE_SHAPE(BM_GatePatternBracketsOverManyFiles);
GATE_SHAPE(BM_GatePatternBracketsOverBracketNames);
GATE_SHAPE(BM_GateGitCommands);

}  // namespace
