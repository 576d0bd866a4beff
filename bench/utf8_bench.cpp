// UTF-8 cutting and RFC 3339 formatting sit on every step's history and record
// paths; these keep their cost visible.
#include <benchmark/benchmark.h>

#include "core/time.hpp"
#include "core/utf8.hpp"

namespace {

// Times cut_bytes on text of one-, two- and four-byte UTF-8 sequences, taking the byte limit from
// the benchmark argument.
void BM_CutBytes(benchmark::State& state) {
    // The loop stops at the first repeat that reaches 4096 bytes, so the text ends up slightly
    // longer.
    std::string text;
    while (text.size() < 4096) text += "h\xC3\xA9llo w\xC3\xB6rld \xF0\x9F\x98\x80 ";
    for (auto _ : state) benchmark::DoNotOptimize(core::utf8::cut_bytes(text, static_cast<std::size_t>(state.range(0))));
}
// Both limits, 500 and 4000, are below the text length.
BENCHMARK(BM_CutBytes)->Arg(500)->Arg(4000);

void BM_DecodeLossy(benchmark::State& state) {
    std::string text;
    while (text.size() < 4096) text += "plain ascii text with \xFF invalid byte ";
    for (auto _ : state) benchmark::DoNotOptimize(core::utf8::decode_lossy(text));
    // Reports throughput as input bytes times iterations.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeLossy);

void BM_Rfc3339Utc(benchmark::State& state) {
    // Taken once outside the loop, so only the formatting is timed.
    auto t = core::time::now();
    for (auto _ : state) benchmark::DoNotOptimize(core::time::to_rfc3339_utc(t));
}
BENCHMARK(BM_Rfc3339Utc);

}  // namespace
