// Pages full of script elements: dropping them must stay linear in the page
// size, so ten times the elements should cost about ten times the time.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/web_fetcher/readable_text.hpp"

namespace {

std::string page_with_scripts(std::int64_t count) {
    std::string page = "<html><body>";
    for (std::int64_t i = 0; i < count; ++i)
        page += "<p>paragraph text &amp; more</p><script>var a = 1; if (a < 2) {}</script>\n";
    return page + "</body></html>";
}

void BM_HtmlToReadableText(benchmark::State& state) {
    const std::string page = page_with_scripts(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(engine::web_fetcher::html_to_readable_text(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_HtmlToReadableText)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
