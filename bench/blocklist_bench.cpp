// Cost of matching the default blocklist against one long command line: a
// pipeline of N "curl x |" stages (each stage matches the first command of the
// "curl * | sh" fragments, none is followed by sh), and a list of N "rm -rf
// ./d;" commands. The time per line should grow in proportion to N, and stay
// within a small factor of reading the line's commands alone (the first
// benchmark), which every judgement of the line does anyway. Logging is off:
// what is measured is the matching, not the log sinks.

#include <benchmark/benchmark.h>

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
    for (auto _ : state) benchmark::DoNotOptimize(permissions::read_commands_leniently(line));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadCommandsLongPipeline)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity();

void run(benchmark::State& state, const std::string& line) {
    permissions::logger()->set_level(spdlog::level::off);
    const auto policy = permissions::TerminalPermissions::defaults();
    const permissions::ShellValues values({"HOME=/home/me"}, "/home/me");
    for (auto _ : state) benchmark::DoNotOptimize(policy.blocked_program(line, values));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_BlocklistLongPipeline(benchmark::State& state) { run(state, repeated("curl x | ", "cat", state.range(0))); }
BENCHMARK(BM_BlocklistLongPipeline)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_BlocklistLongList(benchmark::State& state) { run(state, repeated("rm -rf ./d; ", "true", state.range(0))); }
BENCHMARK(BM_BlocklistLongList)->Arg(1000)->Arg(10000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
