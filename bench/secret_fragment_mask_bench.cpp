// Cost of masking a text as every log line, event and stored text is masked,
// at doubling lengths: with no secret known (the path nearly every line takes,
// to be compared with the plain copy of the same text, the control of the same
// run), and with twenty 20-byte secrets known, over a text dense with fragments of
// them and cut markers (a beginning before every marker and an ending after it,
// so both walks and the masking do all their work), and over the same
// fragments with no marker (ordinary words, which the mask keeps). The bytes per
// second stay flat when the mask is linear in the text.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/typed_secrets.hpp"

namespace {

std::vector<std::string> twenty_secrets() {
    std::vector<std::string> secrets;
    for (int i = 0; i < 20; ++i) secrets.push_back("HsT4kP9wQ2xZ7mR3v" + std::to_string(100 + i));
    return secrets;
}

std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += unit;
    text.resize(bytes);
    return text;
}

// Fragments of the secrets, each before or after a cut marker, with words between.
std::string dense_text(std::size_t bytes) {
    return repeated("output yyyHsT4kP9wQ2... [+8 chars trimmed]...xZ7mR3v105 and password words ", bytes);
}

// The same fragments where no cut left them.
std::string uncut_text(std::size_t bytes) {
    return repeated("output yyyHsT4kP9wQ2 [8 chars kept] xZ7mR3v105 and password words ", bytes);
}

void run_masking(benchmark::State& state, std::string (*text_of)(std::size_t), bool secrets_known) {
    const std::string text = text_of(static_cast<std::size_t>(state.range(0)));
    core::typed_secrets::forget_all();
    if (secrets_known) core::typed_secrets::remember(twenty_secrets());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            core::typed_secrets::with_masked(text, [](std::string_view shown) { return shown.size(); }));
    core::typed_secrets::forget_all();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_CopyControl(benchmark::State& state) {
    const std::string text = dense_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_MaskNoSecret(benchmark::State& state) { run_masking(state, dense_text, false); }
void BM_MaskWithSecrets(benchmark::State& state) { run_masking(state, dense_text, true); }
void BM_MaskUncutWithSecrets(benchmark::State& state) { run_masking(state, uncut_text, true); }

void doubling_texts(benchmark::internal::Benchmark* bench) {
    for (int bytes : {4'096, 16'384, 65'536, 262'144, 1'048'576}) bench->Arg(bytes);
}

BENCHMARK(BM_CopyControl)->Apply(doubling_texts);
BENCHMARK(BM_MaskNoSecret)->Apply(doubling_texts);
BENCHMARK(BM_MaskWithSecrets)->Apply(doubling_texts);
BENCHMARK(BM_MaskUncutWithSecrets)->Apply(doubling_texts);

}  // namespace
