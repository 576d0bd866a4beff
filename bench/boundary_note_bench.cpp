// Cost of the model's note after a confined command failed, over output the
// command shapes: one refused path of N bytes of short parts, and N bytes of
// refusal lines, each naming another path just short of the longest a path may
// be whose parts all exist ("d/../" again and again), so that every part is
// looked up. Both should grow in proportion to N.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/terminal/executor/boundary_note.hpp"

namespace {

namespace executor = engine::terminal::executor;
namespace fs = std::filesystem;

const fs::path& bench_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "vestrel-note-bench-XXXXXX").string();
        ::mkdtemp(pattern.data());
        fs::create_directories(fs::path(pattern) / "workspace" / "d");
        return fs::path(pattern);
    }();
    return folder;
}

std::string repeated(std::string_view part, std::size_t bytes) {
    std::string text;
    while (text.size() + part.size() <= bytes) text += part;
    return text;
}

void note_over(benchmark::State& state, const std::string& output) {
    const auto workspace = bench_folder() / "workspace";
    for (auto _ : state)
        benchmark::DoNotOptimize(executor::boundary_note(
            {.stderr_text = output, .start_folder = workspace, .writable = {workspace.string()}}));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}

void BM_NoteOneLongPath(benchmark::State& state) {
    const auto path = (bench_folder() / "outside" / "").string() + repeated("a/", state.range(0));
    note_over(state, "x: cannot open '" + path + "': Permission denied\n");
}
BENCHMARK(BM_NoteOneLongPath)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_NoteManyRefusalLines(benchmark::State& state) {
    const auto parts = repeated("d/../", 4000);
    std::string output;
    for (int i = 0; output.size() < static_cast<std::size_t>(state.range(0)); ++i)
        output += "x: cannot open '" + parts + std::to_string(i) + "': Permission denied\n";
    note_over(state, output);
}
BENCHMARK(BM_NoteManyRefusalLines)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
