// Readable text of a page must stay linear in the page size, whatever the page:
// four times the bytes should cost about four times the time, for ordinary pages
// and for pages of opening tags that are never closed alike. A page of 1 MiB
// should take well under 100 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/web_fetcher/readable_text.hpp"

namespace {

std::string repeated_to(std::int64_t bytes, std::string_view piece, std::string_view head = "<html><body>") {
    std::string page(head);
    while (static_cast<std::int64_t>(page.size() + piece.size()) <= bytes) page += piece;
    return page;
}

// Paragraphs with a script between each.
std::string ordinary_page(std::int64_t bytes) {
    return repeated_to(bytes, "<p>paragraph text &amp; more</p><script>var a = 1; if (a < 2) {}</script>\n") +
           "</body></html>";
}

std::string unclosed_scripts(std::int64_t bytes) { return repeated_to(bytes, "<script>", ""); }

// Half unclosed scripts, half unclosed navigation elements, as one element kind
// after another is dropped.
std::string unclosed_mixed(std::int64_t bytes) { return repeated_to(bytes, "<script><nav x>", ""); }

template <std::string (*Page)(std::int64_t)>
void BM_ReadableText(benchmark::State& state) {
    const std::string page = Page(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(engine::web_fetcher::html_to_readable_text(page));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

constexpr std::int64_t kKiB = 1024;
BENCHMARK_TEMPLATE(BM_ReadableText, ordinary_page)->Arg(256 * kKiB)->Arg(1024 * kKiB)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ReadableText, unclosed_scripts)->Arg(256 * kKiB)->Arg(1024 * kKiB)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ReadableText, unclosed_mixed)->Arg(256 * kKiB)->Arg(1024 * kKiB)->Unit(benchmark::kMillisecond);

}  // namespace
