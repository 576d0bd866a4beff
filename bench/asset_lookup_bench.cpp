// Cost of answering page requests from the embedded front end: every request
// decompresses its file anew, so the bundle dominates.

#include <benchmark/benchmark.h>

#include "context/embedded_assets.hpp"
#include "platform/shell/page_server.hpp"

namespace {

std::string bundle_path() {
    for (const platform::shell::EmbeddedFile& file : context::embedded_assets().list()) {
        if (file.path.ends_with(".js")) return std::string(file.path);
    }
    return "/index.html";
}

void lookup_bundle(benchmark::State& state) {
    const std::string path = bundle_path();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto body = context::embedded_assets().lookup(path);
        bytes += body->size();
        benchmark::DoNotOptimize(body);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(lookup_bundle);

void resolve_loading_page(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::shell::resolve_page_request(context::embedded_assets(), "/"));
}
BENCHMARK(resolve_loading_page);

// A client-side route misses three times before it falls through to the loading page.
void resolve_client_route(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::shell::resolve_page_request(context::embedded_assets(), "/share/abc123"));
    }
}
BENCHMARK(resolve_client_route);

}  // namespace
