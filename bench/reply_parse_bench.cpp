// Cost of reading one model reply, over a mixed corpus of 10,000 replies (line
// commands, whole-reply TYPE with follow-ups, multi-line WRITE_FILE blocks, JSON
// fallbacks, prose that is none of these) and over each kind alone. One
// iteration reads one reply, so the time shown is the time per reply. Logging is
// off: what is measured is the reading, not the log sinks.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "../tests/support/fake_element_resolver.hpp"
#include "engine/action_parsing/module_log.hpp"
#include "engine/action_parsing/parse_agent_action.hpp"

namespace {

namespace parsing = engine::action_parsing;

// The kind reaches the benchmark as its integer argument through state.range(0) and is cast back
// to Kind; Mixed has no generator of its own and selects the blend built in reply_of.
enum Kind : int { LineCommand, TypeWithFollowUp, FileBlock, JsonFallback, Prose, Mixed };

std::string line_command(int i) {
    // n cycles through 1 to 12, the element numbers the fake resolver in BM_ParseReply holds,
    // while i % 8 picks one of eight command forms; for example i = 9 gives n = 10 and case 1, two
    // prose lines before CLICK:10.
    const int n = 1 + i % 12;
    switch (i % 8) {
        case 0:
            return fmt::format("CLICK:{} || Open item {}", n, n);
        case 1:
            return fmt::format(
                "I can see the results list now.\nThe first entry matches.\nCLICK:{} || pick it", n);
        case 2:
            return "PRESS:cmd+l || focus the address bar";
        case 3:
            return fmt::format("EXCEL_SET_CELL:B{}:=SUM(A1:A{}) || total of column A", n, n);
        case 4:
            return fmt::format("URL:3:https://example.com/search?q={} || open the results", i);
        case 5:
            return fmt::format("GOOGLE_SEARCH:quarterly revenue {} || find the figures", i);
        case 6:
            return fmt::format("POWERPOINT_SET_TABLE_CELL:{}:2:value {} || fill the table", n, i);
        default:
            return fmt::format("TERMINAL_CHECK:{} || is the build done", 4000 + i);
    }
}

// Three forms in turn: TYPE with a PRESS follow-up, a ::: list of two index and text pairs ending
// in a CLICK, and non-ASCII text followed by a lowercase command.
std::string type_with_follow_up(int i) {
    switch (i % 3) {
        case 0:
            return fmt::format("TYPE:{}:hello world {}::PRESS:Enter || submit the search", 1 + i % 12, i);
        case 1:
            return "TYPE:3:Ada Lovelace:::4:ada@example.com::CLICK:9 || fill the form and send";
        default:
            return "TYPE:4:Straße ﬁle report::press:Tab || name the file";
    }
}

// Each body line contains "||" and "TYPE:", so the block's content carries the separator and a
// command word before WRITE_FILE_END; a reply runs to thirty-three lines.
std::string file_block(int i) {
    std::string reply = fmt::format("WRITE_FILE: notes/summary_{}.md\n# Summary {}\n\n", i, i);
    for (int line = 0; line < 30; ++line)
        reply += fmt::format("- Item {}: revenue {} || margin {}%, see TYPE: notes\n", line, 1000 + line * i,
                             line);
    reply += "WRITE_FILE_END || save the summary";
    return reply;
}

// Doubled braces are fmt escapes, so the reply is a single JSON object.
std::string json_fallback(int i) {
    return fmt::format(
        R"({{"action_type": "ClickElement", "app_name": "Safari", "target_element": "AXButton:Item 3", )"
        R"("parameters": {{"note": "json {}"}}, "reasoning": "reply given as JSON"}})",
        i);
}

// The text names no command, so its replies may add to the failed count.
std::string prose(int i) {
    return fmt::format(
        "I am not sure what to do next. The page shows a list of {} results, a search box and a "
        "sign-in button; none of them looks like the report we need.",
        i);
}

std::string reply_of(Kind kind, int i) {
    switch (kind) {
        case LineCommand:
            return line_command(i);
        case TypeWithFollowUp:
            return type_with_follow_up(i);
        case FileBlock:
            return file_block(i);
        case JsonFallback:
            return json_fallback(i);
        case Prose:
            return prose(i);
        case Mixed:
            break;
    }
    // Half line commands, a fifth TYPE, a tenth each of the others.
    static constexpr Kind mix[10] = {
        LineCommand,      LineCommand,      LineCommand, LineCommand,  LineCommand,
        TypeWithFollowUp, TypeWithFollowUp, FileBlock,   JsonFallback, Prose};
    // For Mixed, i % 10 picks the kind and i / 10 becomes that kind's index; for example i = 27
    // gives mix[7], FileBlock, with index 2. mix holds no Mixed, so the recursion stops after one
    // level.
    return reply_of(mix[i % 10], i / 10);
}

std::vector<std::string> corpus(Kind kind) {
    std::vector<std::string> replies;
    // The whole corpus is built before the timed loop, so generating replies costs nothing in the
    // measured time.
    for (int i = 0; i < 10'000; ++i) replies.push_back(reply_of(kind, i));
    return replies;
}

void BM_ParseReply(benchmark::State& state) {
    parsing::logger()->set_level(spdlog::level::off);
    const auto resolver = test_support::FakeElementResolver::numbered(12, "Safari");
    const auto replies = corpus(static_cast<Kind>(state.range(0)));
    // next indexes the corpus and failed counts parses that returned no value.
    std::size_t next = 0, failed = 0;
    for (auto _ : state) {
        auto parsed = parsing::parse_agent_action(replies[next], resolver);
        failed += parsed.has_value() ? 0 : 1;
        benchmark::DoNotOptimize(parsed);
        // next wraps to 0 after the last reply, so runs longer than 10,000 iterations cycle
        // through the corpus again.
        next = next + 1 == replies.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
    // kAvgIterations divides the failure count by the iteration count, giving the share of replies
    // that failed to parse.
    state.counters["errors_per_reply"] =
        benchmark::Counter(static_cast<double>(failed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ParseReply)
    ->ArgName("kind")
    ->Arg(Mixed)
    ->Arg(LineCommand)
    ->Arg(TypeWithFollowUp)
    ->Arg(FileBlock)
    ->Arg(JsonFallback)
    ->Arg(Prose);

}  // namespace
