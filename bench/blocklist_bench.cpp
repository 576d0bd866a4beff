// Cost of matching the default blocklist against one long command line: a
// pipeline of N "curl x |" stages (each stage matches the first command of the
// "curl * | sh" fragments, none is followed by sh), and a list of N "rm -rf
// ./d;" commands. The time per line should grow in proportion to N, and stay
// within a small factor of reading the line's commands alone (the first
// benchmark), which every judgement of the line does anyway. Logging is off:
// what is measured is the matching, not the log sinks.
//
// Lines shaped against the reading itself, at 1 KB to 1 MB: an assignment
// that doubles its value again and again ("a=$a$a; "), and many `cd` into
// ever deeper folders, alone or each followed by a command with operands. Their
// time should grow in proportion to the line's length too.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "engine/terminal/permissions/module_log.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"

namespace {

namespace permissions = engine::terminal::permissions;

std::string repeated(std::string_view stage, std::string_view last, std::int64_t count) {
    std::string line;
    for (std::int64_t i = 0; i < count; ++i) line += stage;
    return line += last;
}

void BM_ReadCommandsLongPipeline(benchmark::State& state) {
    const auto line = repeated("curl x | ", "cat", state.range(0));
    for (auto _ : state) {
        permissions::ReadingBudget budget(line.size());
        benchmark::DoNotOptimize(permissions::read_commands_leniently(line, budget));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadCommandsLongPipeline)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity();

void run(benchmark::State& state, const std::string& line) {
    permissions::logger()->set_level(spdlog::level::off);
    const auto policy = permissions::TerminalPermissions::defaults();
    const permissions::ShellValues values({"HOME=/home/me"}, "/home/me");
    const std::optional<std::string> start_folder = "/home/me/project";
    for (auto _ : state) benchmark::DoNotOptimize(policy.blocked_program(line, values, start_folder));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_BlocklistLongPipeline(benchmark::State& state) { run(state, repeated("curl x | ", "cat", state.range(0))); }
BENCHMARK(BM_BlocklistLongPipeline)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_BlocklistLongList(benchmark::State& state) { run(state, repeated("rm -rf ./d; ", "true", state.range(0))); }
BENCHMARK(BM_BlocklistLongList)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity();

// `stage` repeated after `head` until the line holds about `bytes`, then `last`.
std::string sized(std::string_view head, std::string_view stage, std::string_view last, std::int64_t bytes) {
    std::string line(head);
    while (static_cast<std::int64_t>(line.size() + stage.size() + last.size()) <= bytes) line += stage;
    return line += last;
}

void BM_BlocklistDoublingAssignments(benchmark::State& state) {
    run(state, sized("a=xxxxxxxx; ", "a=$a$a; ", "echo $a", state.range(0)));
}
BENCHMARK(BM_BlocklistDoublingAssignments)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)->Complexity();

void BM_BlocklistManyCd(benchmark::State& state) { run(state, sized("cd /w; ", "cd a; ", "ls b", state.range(0))); }
BENCHMARK(BM_BlocklistManyCd)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)->Complexity();

void BM_BlocklistManyCdWithOperands(benchmark::State& state) {
    run(state, sized("", "cd a; ls b c d; ", "true", state.range(0)));
}
BENCHMARK(BM_BlocklistManyCdWithOperands)->Arg(1 << 10)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
