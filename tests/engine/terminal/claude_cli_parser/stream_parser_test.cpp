// The coding agent's stream read line by line: which commands run the agent,
// which lines belong to its stream, the session id a line names, and the items
// a sequence of lines becomes, with the state and clean answer they leave.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/terminal/claude_cli_parser/command_detection.hpp"
#include "engine/terminal/claude_cli_parser/stream_lines.hpp"
#include "engine/terminal/claude_cli_parser/stream_state.hpp"

namespace engine::terminal::claude_cli_parser {
namespace {

// As the cases show, claude counts only as a command word. That covers the start of the line,
// after && or |, after an environment assignment, or as the last path part. As an argument to echo
// or ls, inside a quoted message, or as part of a longer word, it does not count.
TEST(ClaudeCliCommand, ACommandWordOfClaudeAnywhereInTheLine) {
    const std::pair<std::string, bool> cases[] = {
        {"claude", true},
        {"claude -p hi", true},
        {"claude\t-p hi", true},
        {"cd app && claude -p 'fix it'", true},
        {"/usr/local/bin/claude -p hi", true},
        {"cd app && claude", true},
        {"cd app && npm install && claude -p 'fix it'", true},
        {"git diff | claude -p 'review this'", true},
        {"claude -p \"$(cat /tmp/prompt.txt)\"", true},
        {"LANG=C claude -p hi", true},
        {"claudette -p hi", false},
        {"git commit -m 'written with claude'", false},
        {"echo claude -p hi", false},
        {"ls /opt/claude", false},
        {"", false},
        {"cat <<EOF\nclaude\nEOF", false},  // a here-document is not read
    };
    for (const auto& [command, expected] : cases) EXPECT_EQ(is_claude_cli_command(command), expected) << command;
}

// A line belongs to the stream when, ignoring surrounding spaces, it starts an object whose type
// is one of the stream's own. Because only these markers are checked, the unfinished result line
// still counts, while user lines and look-alike names such as subsystem do not.
TEST(ClaudeStreamLines, WhichLinesBelongToTheStream) {
    const std::pair<std::string, bool> cases[] = {
        {R"({"type":"system","subtype":"init"})", true},
        {R"(  {"type":"stream_event","event":{}}  )", true},
        {R"({"type":"content_block_delta","index":0})", true},
        {R"({"type":"result")", true},  // markers only: not parsed here
        {R"({"type":"user","message":{"content":[]}})", false},
        {R"({"kind":"system"})", false},
        {R"({"type":"subsystem"})", false},
        {R"(["type","system"])", false},
        {"Loading configuration...", false},
        {"", false},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(is_claude_jsonl(line), expected) << line;
}

// Any parsable object line with a string session_id yields it, whatever its type. A null or
// numeric id, cut JSON, or text before the brace yields none.
TEST(ClaudeStreamLines, TheSessionIdOfAnyAgentLine) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"type":"system","session_id":"s-1"})", "s-1"},
        {R"({"type":"user","session_id":"s-2"})", "s-2"},
        {R"({"type":"result","session_id":null})", std::nullopt},
        {R"({"type":"result"})", std::nullopt},
        {R"({"type":"system","session_id":7})", std::nullopt},
        {R"({"type":"system","session_id":"s-1")", std::nullopt},
        {R"(x {"type":"system","session_id":"s-1"})", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(extract_session_id_from_jsonl(line), expected) << line;
}

// One item as compact text: "kind[index] content tool=name/id input=json ~" (~ for deltas).
std::string render(const ClaudeStreamOutput& item) {
    std::string text(output_type_name(item.output_type));
    if (item.block_index) text += fmt::format("[{}]", *item.block_index);
    if (!item.content.empty()) text += " " + item.content;
    // The tool part is printed when either the name or the id is set, and a missing part shows as
    // "-". For example, kBash renders " tool=Bash/toolu_1".
    if (item.tool_name || item.tool_id)
        text += fmt::format(" tool={}/{}", item.tool_name.value_or("-"), item.tool_id.value_or("-"));
    if (item.tool_input) text += " input=" + item.tool_input->dump();
    if (item.is_delta) text += " ~";
    return text;
}

// Every wrapped event names session s-1, the same session that kSystem names, so all lines of a
// case belong to one session.
std::string stream_event(const std::string& inner) {
    return R"({"type":"stream_event","event":)" + inner + R"(,"session_id":"s-1"})";
}
std::string block_start(int index, const std::string& block) {
    return stream_event(fmt::format(R"({{"type":"content_block_start","index":{},"content_block":{}}})", index, block));
}
std::string delta(int index, const std::string& body) {
    return stream_event(fmt::format(R"({{"type":"content_block_delta","index":{},"delta":{}}})", index, body));
}
std::string block_stop(int index) {
    return stream_event(fmt::format(R"({{"type":"content_block_stop","index":{}}})", index));
}
// The fragment is placed through JSON so its quotes are escaped. A partial object such as
// {"command": travels as an ordinary string until the stop joins the fragments.
std::string input_fragment(int index, const std::string& fragment) {
    return delta(index, nlohmann::json{{"type", "input_json_delta"}, {"partial_json", fragment}}.dump());
}

const std::string kSystem = R"({"type":"system","subtype":"init","session_id":"s-1","model":"m"})";
const std::string kMessageStart = stream_event(R"({"type":"message_start","message":{"id":"msg_1"}})");
const std::string kBash = R"({"type":"tool_use","id":"toolu_1","name":"Bash","input":{}})";

// items holds the render() text of each item in order. answer is clean_output after the last line,
// or nullopt when nothing was gathered.
struct StreamCase {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> items;
    std::optional<std::string> answer;  // the clean output at the end
};

TEST(ClaudeStreamState, LinesBecomeItems) {
    // In the first case, the system line and the message_start event each give message_start, and
    // the final assistant and result lines each give message_end. The answer still holds "Hello,
    // world" only once, so the whole assistant message does not add its text again. Thinking is
    // shown but left out of the answer. Tool input fragments are shown live with their tool and
    // then joined and parsed at the block stop. The answer shows a tool as "[Tool: Name]",
    // followed by its command when it has one.
    const StreamCase cases[] = {
        {"an answer in fragments",
         {kSystem, kMessageStart, block_start(0, R"({"type":"text","text":""})"),
          delta(0, R"({"type":"text_delta","text":"Hello, "})"), delta(0, R"({"type":"text_delta","text":"world"})"),
          block_stop(0), R"({"type":"assistant","message":{"content":[{"type":"text","text":"Hello, world"}]}})",
          R"({"type":"result","subtype":"success","result":"Hello, world","session_id":"s-1"})"},
         {"message_start", "message_start", "content[0]", "content_delta[0] Hello,  ~", "content_delta[0] world ~",
          "message_end", "message_end"},
         "Hello, world"},
        {"thinking is shown but is not part of the answer",
         {block_start(0, R"({"type":"thinking","thinking":"Hmm."})"),
          delta(0, R"({"type":"thinking_delta","thinking":" Yes."})"), block_start(1, R"({"type":"text","text":"Ok"})")},
         {"thinking[0] Hmm.", "thinking_delta[0]  Yes. ~", "content[1] Ok"},
         "Ok"},
        {"input fragments form the tool's input",
         {kMessageStart, block_start(1, kBash), input_fragment(1, R"({"command":)"), input_fragment(1, R"("ls"})"),
          block_stop(1)},
         {"message_start", "tool_start[1] tool=Bash/toolu_1 input={}",
          R"(tool_input_delta[1] {"command": tool=Bash/toolu_1 ~)", R"(tool_input_delta[1] "ls"} tool=Bash/toolu_1 ~)",
          R"(tool_end[1] tool=Bash/toolu_1 input={"command":"ls"})"},
         "[Tool: Bash] Command: ls"},
        {"a tool block without fragments ends without input but keeps the input it started with",
         {block_start(0, R"({"type":"tool_use","id":"t2","name":"Bash","input":{"command":"pwd"}})"), block_stop(0)},
         {R"(tool_start[0] tool=Bash/t2 input={"command":"pwd"})", "tool_end[0] tool=Bash/t2"},
         "[Tool: Bash] Command: pwd"},
        {"a system line then a message start leave an empty state",
         {block_start(0, R"({"type":"text","text":"old"})"), kSystem, kMessageStart},
         {"content[0] old", "message_start", "message_start"},
         std::nullopt},
        {"two tools of one message: fragments go to the first started, the answer lists both in order",
         {block_start(0, R"({"type":"text","text":"Two steps."})"), block_start(1, kBash),
          block_start(2, R"({"type":"tool_use","id":"toolu_2","name":"Read"})"), input_fragment(2, "{}"),
          block_stop(2)},
         {"content[0] Two steps.", "tool_start[1] tool=Bash/toolu_1 input={}", "tool_start[2] tool=Read/toolu_2",
          "tool_input_delta[2] {} tool=Bash/toolu_1 ~", "tool_end[2] tool=Bash/toolu_1 input={}"},
         "Two steps.\n\n[Tool: Bash]\n\n[Tool: Read]"},
        {"a fragment before any tool names none",
         {input_fragment(0, "{")},
         {"tool_input_delta[0] { ~"},
         std::nullopt},
        {"errors",
         {R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
          R"({"type":"error","error":"plain text"})", R"({"type":"error"})"},
         {"error Overloaded", "error Unknown error", "error Unknown error"},
         std::nullopt},
        {"what gives nothing",
         {
             R"({"type":"user","message":{"content":[{"type":"tool_result","content":"x"}]}})",
             R"({"type":"result","type2":"x")",                                 // not JSON
             stream_event(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"x"}})"),  // no index
             stream_event(R"({"type":"content_block_start","index":0})"),       // no block
             block_start(0, R"({"type":"image"})"),                             // unknown block
             block_stop(0),                                                     // not a tool block
             delta(0, R"({"type":"citations_delta"})"),                         // unknown delta
             stream_event(R"({"type":"ping"})"),                                // unknown event
             R"({"type":"stream_event"})",                                      // no inner event
             R"({"type":"assistant","message":{"content":[]}})",                // empty message
             R"({"type":"assistant"})",                                         // no message
             R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"x"}})",  // bare, read as
                                                                                                       // an agent line
             stream_event(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})"),  // delta without type
             stream_event(R"({"type":"content_block_start","index":-1,"content_block":{"type":"text"}})"),
             "[1, 2]",
             "",
         },
         {},
         std::nullopt},
        {"a line that is only a bare streaming event is read as one",
         {R"({"type":"message_stop","session_id":5})"},
         {"message_end"},
         std::nullopt},
    };
    // Other cases to note follow. A system line and then a message start clear what was gathered,
    // so no answer remains. Fragments go to the first started tool even when their index names
    // another. An error's text comes from error.message, or else reads "Unknown error". A bare
    // event line with a numeric session_id still parses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClaudeStreamState state;
        std::vector<std::string> items;
        // Lines that do not parse are skipped, and events that give no item add nothing, so the
        // "what gives nothing" case ends with an empty list.
        for (const auto& line : c.lines)
            if (auto event = parse_claude_jsonl_line(line))
                if (auto item = state.process_event(*event)) items.push_back(render(*item));
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(clean_output(state), c.answer);
    }
}

TEST(ClaudeStreamState, AToolCallTakesItsInputAndStatusAtItsStop) {
    ClaudeStreamState state;
    // The fragment is parsed into the input only at the stop, which also sets InputComplete.
    for (const auto& line : {block_start(0, kBash), input_fragment(0, R"({"command":"ls -la"})"), block_stop(0)})
        state.process_event(*parse_claude_jsonl_line(line));
    ASSERT_EQ(state.tool_calls().size(), 1u);
    EXPECT_EQ(state.tool_calls()[0].input, nlohmann::json({{"command", "ls -la"}}));
    EXPECT_EQ(state.tool_calls()[0].status, ToolStatus::InputComplete);
    EXPECT_EQ(state.find_tool_for_block(), (std::pair<std::string, std::string>("Bash", "toolu_1")));

    // A new message clears every tool call, so find_tool_for_block then finds none.
    state.process_event(*parse_claude_jsonl_line(kMessageStart));
    EXPECT_TRUE(state.tool_calls().empty());
    EXPECT_FALSE(state.find_tool_for_block());
}

// An agent that streams without end: the answer and tool input of one message
// stop at the limit, the clean output names what was dropped, and the next
// message starts afresh.
TEST(ClaudeStreamState, WhatAMessageGathersStopsAtTheLimitAndTheAnswerSaysWhatWasDropped) {
    // chunk is 4 MiB, or 4,194,304 bytes. The text gets five chunks, then the tool gets four
    // between its 12-byte opening and 2-byte closing fragments, then one more text chunk arrives.
    // With the 32 MiB limit named in the expected answer, the text stops at 20 MiB. The tool
    // fragments fill the rest and are cut, and the last text chunk is dropped whole.
    const std::size_t chunk = std::size_t{4} << 20;
    const std::string text_delta = delta(0, nlohmann::json{{"type", "text_delta"}, {"text", std::string(chunk, 'a')}}.dump());
    std::vector<std::string> lines{block_start(0, R"({"type":"text","text":""})")};
    lines.insert(lines.end(), 5, text_delta);
    lines.push_back(block_start(1, kBash));
    lines.push_back(input_fragment(1, R"({"command":")"));
    lines.insert(lines.end(), 4, input_fragment(1, std::string(chunk, 'b')));
    lines.push_back(input_fragment(1, R"("})"));
    lines.push_back(block_stop(1));
    lines.push_back(text_delta);

    ClaudeStreamState state;
    for (const auto& line : lines) state.process_event(*parse_claude_jsonl_line(line));
    // Here 14 is the 12 bytes of {"command":" plus the closing "}, and 2 is the {} that the block
    // started with. So dropped = 10 × 4,194,304 + 16 − 33,554,432 = 8,388,624 bytes.
    const std::size_t sent = 10 * chunk + 14 + 2;  // the text, the fragments and the block's own input {}
    const std::size_t dropped = sent - ClaudeStreamState::kMaxGatheredBytes;
    EXPECT_EQ(state.response_text().size(), 5 * chunk);
    EXPECT_EQ(state.dropped_bytes(), dropped);
    ASSERT_EQ(state.tool_calls().size(), 1u);
    // Because the fragments were cut, they are never parsed, and the call keeps the empty object
    // it started with.
    EXPECT_EQ(state.tool_calls()[0].input, nlohmann::json::object()) << "a cut input is not read";
    const auto answer = clean_output(state);
    ASSERT_TRUE(answer);
    EXPECT_LT(answer->size(), ClaudeStreamState::kMaxGatheredBytes);
    EXPECT_TRUE(answer->ends_with(fmt::format(
        "[Tool: Bash]\n\n[... {} bytes of answer and tool calls dropped past the limits of 32 MiB in all and 256 "
        "bytes per tool name or id ...]",
        dropped)))
        << answer->substr(answer->size() - std::min<std::size_t>(answer->size(), 200));

    // A new message starts afresh, so the gathered text and the drop count from before are gone.
    state.process_event(*parse_claude_jsonl_line(kMessageStart));
    state.process_event(*parse_claude_jsonl_line(block_start(0, R"({"type":"text","text":"Done."})")));
    EXPECT_EQ(clean_output(state), "Done.");
}

// Builds the start event directly instead of parsing a line, so the loops below can start
// thousands of calls cheaply.
ClaudeStreamEvent tool_start(std::uint64_t index, std::string id, std::string name,
                             std::optional<nlohmann::json> input = std::nullopt) {
    return {.type = "content_block_start",
            .index = index,
            .content_block = ContentBlock{.type = "tool_use", .id = std::move(id), .name = std::move(name),
                                          .input = std::move(input)}};
}

// An agent that starts tool calls without end: the first kMaxToolCalls are
// kept, the rest are still shown live but only counted, and a call is found by
// its id however many came before it.
TEST(ClaudeStreamState, ToolCallsPastTheirLimitAreShownButOnlyCounted) {
    const std::size_t limit = ClaudeStreamState::kMaxToolCalls;
    ClaudeStreamState state;
    // Every start still yields a live item with its own id, including the five past the limit,
    // which are only counted.
    for (std::size_t i = 0; i < limit + 5; ++i) {
        const auto item = state.process_event(tool_start(i, fmt::format("t{}", i), "Read"));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->tool_id, fmt::format("t{}", i));
    }
    // A call of a known id still replaces its record, in its place.
    state.process_event(tool_start(0, fmt::format("t{}", limit - 1), "Bash", nlohmann::json{{"command", "ls"}}));
    // This fragment goes to the first started call, t0, whatever index it carries, as in the
    // two-tool case above.
    state.process_event(*parse_claude_jsonl_line(input_fragment(0, R"({"command":"pwd"})")));
    state.process_event(*parse_claude_jsonl_line(block_stop(0)));
    // A block past the limit is not followed: its stop ends nothing.
    EXPECT_FALSE(state.process_event(*parse_claude_jsonl_line(block_stop(static_cast<int>(limit)))));

    // Exactly the limit is kept, and the five extras are counted apart. No bytes are dropped
    // because every call is small.
    ASSERT_EQ(state.tool_calls().size(), limit);
    EXPECT_EQ(state.dropped_tool_calls(), 5u);
    EXPECT_EQ(state.dropped_bytes(), 0u);
    EXPECT_EQ(state.tool_calls().front().input, nlohmann::json({{"command", "pwd"}}))
        << "a stop completes the first call";
    // The last slot belongs to id t{limit−1}, so the replacement took its place rather than being
    // appended.
    EXPECT_EQ(state.tool_calls().back().name, "Bash");
    EXPECT_EQ(state.tool_calls().back().input, nlohmann::json({{"command", "ls"}}));
    // The expected text puts the limit at 1000 calls, and the drop note follows the last tool
    // line.
    EXPECT_TRUE(clean_output(state)->ends_with("[Tool: Bash] Command: ls\n\n[... 5 tool calls dropped past the first 1000 ...]"));

    // A new message resets both the kept calls and their drop count.
    state.process_event(*parse_claude_jsonl_line(kMessageStart));
    state.process_event(tool_start(0, "next", "Read"));
    EXPECT_EQ(state.tool_calls().size(), 1u);
    EXPECT_EQ(state.dropped_tool_calls(), 0u);
}

// Large tool calls: a name or id keeps its first kMaxToolKeyBytes, an input the
// room left cannot hold is not kept; both are counted as dropped.
TEST(ClaudeStreamState, LargeToolCallsKeepWhatTheLimitsLeave) {
    const std::size_t key = ClaudeStreamState::kMaxToolKeyBytes;
    // big is 12 MiB, so input_bytes is 12 MiB plus the 14 bytes of {"command":""}. Two such inputs
    // fit within the 32 MiB total, but a third would not.
    const std::size_t big = std::size_t{12} << 20;
    const nlohmann::json input{{"command", std::string(big, 'c')}};
    const std::size_t input_bytes = input.dump().size();
    ClaudeStreamState state;
    // The id is 10 bytes and the name 20 bytes past kMaxToolKeyBytes. Each keeps its first key
    // bytes, and the 30 cut bytes are counted as dropped.
    state.process_event(tool_start(0, std::string(key + 10, 'i'), std::string(key + 20, 'n')));
    for (std::uint64_t i = 1; i <= 4; ++i) state.process_event(tool_start(i, fmt::format("t{}", i), "Write", input));

    ASSERT_EQ(state.tool_calls().size(), 5u);
    EXPECT_EQ(state.tool_calls()[0].id, std::string(key, 'i'));
    EXPECT_EQ(state.tool_calls()[0].name, std::string(key, 'n'));
    EXPECT_EQ(state.find_tool_for_block(), (std::pair(std::string(key, 'n'), std::string(key, 'i'))));
    EXPECT_EQ(state.tool_calls()[1].input, input);
    EXPECT_EQ(state.tool_calls()[2].input, input);
    // An input is kept whole or not at all. Calls 3 and 4 keep none, and each counts its full
    // input_bytes as dropped.
    EXPECT_FALSE(state.tool_calls()[3].input) << "past 32 MiB";
    EXPECT_FALSE(state.tool_calls()[4].input);
    EXPECT_EQ(state.dropped_bytes(), 10 + 20 + 2 * input_bytes);
}

}  // namespace
}  // namespace engine::terminal::claude_cli_parser
