// What keeping a child costs its start: `/bin/true` started and waited for
// through the started-process handle (its keeper starts it and reports its
// end) and, for comparison, by posix_spawn and waitpid alone, each one at a
// time, from a process that holds and keeps writing a heap of 256 MB (the
// keepers' host is forked from it, so a write of it after the fork could cost
// a copy, and a host forked while the heap was there would fork slowly). Each
// repetition is one start; compare the medians.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstddef>
#include <vector>

#include "core/child_keeper.hpp"
#include "core/child_process.hpp"

extern char** environ;

namespace {

constexpr std::size_t kHeapBytes = 256u << 20;
constexpr std::size_t kPage = 4096;

// Touches every page, as a busy program's heap is touched between two starts.
void write_heap(std::vector<char>& heap) {
    for (std::size_t at = 0; at < heap.size(); at += kPage) ++heap[at];
}

// Made once the keepers' host is there, as a program prepares its keepers first thing.
std::vector<char>& heap() {
    static std::vector<char> bytes = [] {
        core::process::prepare_keepers();
        return std::vector<char>(kHeapBytes, 1);
    }();
    return bytes;
}

void BM_StartKept(benchmark::State& state) {
    for (auto _ : state) {
        auto child = core::process::Child::spawn({"/bin/true"}, {.kept = core::process::Keeping{}});
        if (!child || !(*child)->wait(std::nullopt)) state.SkipWithError("the child did not start or end");
        state.PauseTiming();
        write_heap(heap());
        state.ResumeTiming();
    }
}

void BM_StartSpawned(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 ||
            ::waitpid(pid, nullptr, 0) != pid)
            state.SkipWithError("the child did not start or end");
        state.PauseTiming();
        write_heap(heap());
        state.ResumeTiming();
    }
}

BENCHMARK(BM_StartSpawned)
    ->Iterations(1)
    ->Repetitions(200)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartKept)
    ->Iterations(1)
    ->Repetitions(200)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
