// The depth-limited parse of outside JSON beside the JSON library's plain
// parse, over texts of many objects held in one array or one object. Both must
// grow linearly with the number of members (four times the members, about four
// times the time), and the limited parses should stay within a small factor of
// the plain one.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"

namespace {

// [{"id":0,"name":"item 0","tags":[1,2]}, ...]
std::string objects_in_array(std::int64_t members) {
    std::string text = "[";
    for (std::int64_t i = 0; i < members; ++i)
        text += fmt::format(R"({}{{"id":{},"name":"item {}","tags":[1,2]}})", i == 0 ? "" : ",", i, i);
    return text + "]";
}

// {"k0":{"id":0,"name":"item 0","tags":[1,2]}, ...}
std::string objects_in_object(std::int64_t members) {
    std::string text = "{";
    for (std::int64_t i = 0; i < members; ++i)
        text += fmt::format(R"({}"k{}":{{"id":{},"name":"item {}","tags":[1,2]}})", i == 0 ? "" : ",", i, i, i);
    return text + "}";
}

nlohmann::json plain(std::string_view text) { return nlohmann::json::parse(text); }
nlohmann::json limited(std::string_view text) { return core::json_parse::parse(text).value(); }
nlohmann::json checked(std::string_view text) { return core::json_parse::parse_checked(text).value().value; }

template <std::string (*Text)(std::int64_t), nlohmann::json (*Parse)(std::string_view)>
void BM_JsonParse(benchmark::State& state) {
    const std::string text = Text(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Parse(text));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

#define JSON_PARSE_BENCH(text, parse)                              \
    BENCHMARK_TEMPLATE(BM_JsonParse, text, parse)                  \
        ->ArgName("members")                                       \
        ->Arg(12'500)                                              \
        ->Arg(50'000)                                              \
        ->Arg(200'000)                                             \
        ->Complexity(benchmark::oN)                                \
        ->Unit(benchmark::kMillisecond)

JSON_PARSE_BENCH(objects_in_array, plain);
JSON_PARSE_BENCH(objects_in_array, limited);
JSON_PARSE_BENCH(objects_in_array, checked);
JSON_PARSE_BENCH(objects_in_object, plain);
JSON_PARSE_BENCH(objects_in_object, limited);
JSON_PARSE_BENCH(objects_in_object, checked);

}  // namespace
