// Cost of masking the typed texts of a reply for the log, and of its bounded
// echo, over replies of growing size, against a plain copy of the same reply
// (the control of the same run). Each shape repeats one line: TYPE commands
// without a reasoning separator (every argument runs to its line's end), TYPE
// commands with one, cell chains broken by a command that sets no values, and
// JSON actions. The echo is measured with no typed secret known and with twenty
// (its cut then masks them first and masks the piece of one at its edge). The
// time per byte stays flat when the mask is linear. The echo builds only what
// it shows, but still reads the whole reply to find where the commands it shows
// end. The mask alone is measured over a text written back with the secrets in
// the forms it looks for (BM_SecretMask), and over PINs after long runs of
// marks that take the script of the letter before them (BM_PinAfterMarks).

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/secret_mask.hpp"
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

// The mask itself over a text as a model writes one back, at 1 KB, 100 KB and
// 1 MB, with 0, 1 and 20 secrets known: words, an address, a date and a time,
// numbers written in groups, a PIN beside letters of scripts written with and
// without spaces, and masks the program wrote. Three of the secrets stand in
// it (a card number in groups, a PIN, a password); the rest share only first
// bytes with it.
std::vector<std::string> mask_secrets(std::size_t count) {
    std::vector<std::string> secrets{"4111111111111111", "4821"};
    for (std::size_t i = secrets.size(); i < count; ++i)
        secrets.push_back(i % 2 ? "Pw-bench-" + std::to_string(1'000 + i)
                                : "73519284650" + std::to_string(100 + i));
    secrets.resize(count);
    return secrets;
}

std::string written_back(std::size_t bytes) {
    constexpr std::string_view kLine =
        "Signed in as jane.doe@example.com on 2026-05-17 at 12:34:56; card 4111 1111 1111 1111 and "
        "4111-1111-1111-1112, order 73,519,284 of 1 234 567 items. PIN：4821, 密码是4821, PIN1234, "
        "[secure text, 12 chars] [14 chars] Pw-bench-1003x.\n";
    std::string text;
    text.reserve(bytes + kLine.size());
    while (text.size() < bytes) text += kLine;
    text.resize(bytes);
    return text;
}

void BM_SecretMask(benchmark::State& state) {
    const std::string text = written_back(static_cast<std::size_t>(state.range(0)));
    const core::SecretMask mask(mask_secrets(static_cast<std::size_t>(state.range(1))));
    for (auto _ : state) benchmark::DoNotOptimize(mask.masked(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void sizes_and_secret_counts(benchmark::internal::Benchmark* bench) {
    for (int bytes : {1'024, 102'400, 1'048'576})
        for (int secrets : {0, 1, 20}) bench->Args({bytes, secrets});
}

// A PIN after runs of marks of no script of their own ("ナーー…ー4821"), each
// taking the Katakana of the letter before it: a run of 1, 1,000 and 100,000
// marks in a text of 1 MB. The time per byte stays flat when the script is
// carried forward rather than looked for anew before each PIN.
void BM_PinAfterMarks(benchmark::State& state) {
    std::string line = "ナ";
    for (std::int64_t i = 0; i < state.range(0); ++i) line += "ー";
    line += "4821 ー4821 ";
    std::string text;
    while (text.size() < 1'048'576) text += line;
    const core::SecretMask mask(std::vector<std::string>{"4821"});
    for (auto _ : state) benchmark::DoNotOptimize(mask.masked(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_CopyControl)->Apply(shapes_and_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoggableText)->Apply(shapes_and_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoggableEcho)->Apply(shapes_sizes_and_secrets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SecretMask)->Apply(sizes_and_secret_counts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PinAfterMarks)->Arg(1)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
