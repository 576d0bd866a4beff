// Cost of masking the typed texts of a reply for the log, and of its bounded
// echo, over replies of growing size, against a plain copy of the same reply
// (the control of the same run). Each shape repeats one line: TYPE commands
// without a reasoning separator (every argument runs to its line's end), TYPE
// commands with one, cell chains broken by a command that sets no values, and
// JSON actions. The echo is measured with no typed secret known and with twenty
// (its cut then masks them first and masks the piece of one at its edge). The
// time per byte stays flat when the mask is linear. The echo builds only what
// it shows, but still reads the whole reply to find where the commands it shows
// end.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/typed_secrets.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"

namespace {

namespace parsing = engine::action_parsing;

enum Shape : int { TypeWithoutSeparator, TypeWithSeparator, CellChain, JsonAction };

std::string_view line_of(Shape shape) {
    switch (shape) {
        case TypeWithoutSeparator:
            return "TYPE:3:a line typed without a reasoning\n";
        case TypeWithSeparator:
            return "TYPE:3:a line typed || with its reasoning\n";
        case CellChain:
            return "EXCEL_SET_CELL:A1:x|||EXCEL_BOLD:A1|||EXCEL_SET_CELL:B1:y|||";
        case JsonAction:
            return R"({"action_type": "TypeText", "parameters": {"text": "typed"}, "reasoning": "r"})"
                   "\n";
    }
    return "";
}

std::string reply_of(Shape shape, std::size_t lines) {
    std::string reply = "I will fill the form. ";
    const auto line = line_of(shape);
    reply.reserve(reply.size() + line.size() * lines);
    for (std::size_t i = 0; i < lines; ++i) reply += line;
    return reply;
}

void BM_LoggableText(benchmark::State& state) {
    const std::string reply = reply_of(static_cast<Shape>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(parsing::loggable_text(reply));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void BM_CopyControl(benchmark::State& state) {
    const std::string reply =
        reply_of(static_cast<Shape>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        std::string copy = reply;
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

// Third argument: 1 with twenty typed secrets known, some of whose first bytes
// the replies' words share.
void BM_LoggableEcho(benchmark::State& state) {
    const std::string reply = reply_of(static_cast<Shape>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    core::typed_secrets::forget_all();
    std::vector<std::string> secrets;
    for (int i = 0; state.range(2) && i < 20; ++i)
        secrets.push_back("a line typed-" + std::to_string(100 + i));
    core::typed_secrets::remember(secrets);
    for (auto _ : state) benchmark::DoNotOptimize(parsing::loggable_echo(reply));
    core::typed_secrets::forget_all();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void shapes_and_sizes(benchmark::internal::Benchmark* bench) {
    for (int shape : {TypeWithoutSeparator, TypeWithSeparator, CellChain, JsonAction})
        for (int lines : {1'000, 10'000, 100'000}) bench->Args({shape, lines});
}

void shapes_sizes_and_secrets(benchmark::internal::Benchmark* bench) {
    for (int shape : {TypeWithoutSeparator, TypeWithSeparator, CellChain, JsonAction})
        for (int lines : {1'000, 10'000, 100'000})
            for (int secrets : {0, 1}) bench->Args({shape, lines, secrets});
}

BENCHMARK(BM_CopyControl)->Apply(shapes_and_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoggableText)->Apply(shapes_and_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoggableEcho)->Apply(shapes_sizes_and_secrets)->Unit(benchmark::kMicrosecond);

}  // namespace
