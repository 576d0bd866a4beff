/*
 * Cuts a file block or a memory block out of a reply, each starting after the first occurrence of
 * its marker. A file block takes its path from the rest of the marker's line. Its content runs up
 * to the end marker, or else up to the last reasoning separator. A memory block takes everything
 * up to the last separator. Missing reasoning gets a fixed default, or one built from the path.
 */
#include "engine/action_parsing/reply_blocks.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"

namespace engine::action_parsing {
namespace {

using core::utf8::trim;

constexpr std::string_view kFileMarker = "WRITE_FILE:";
constexpr std::string_view kFileEndMarker = "WRITE_FILE_END";
constexpr std::string_view kMemoryMarker = "MEMORY_SAVE:";

std::string_view after_first(std::string_view text, std::string_view marker) {
    return text.substr(text.find(marker) + marker.size());
}

struct ContentAndReasoning {
    std::string_view content;
    std::string_view reasoning;
};

ContentAndReasoning split_file_body(std::string_view body) {
    if (const auto at_end = split_first(body, kFileEndMarker)) {
        auto content = at_end->before;
        // Only the one newline before the end marker is dropped: body "hi\n\nWRITE_FILE_END ||
        // done" gives content "hi\n" and reasoning "done".
        if (content.ends_with('\n')) content.remove_suffix(1);
        const auto tail = split_first(at_end->after, kReasoningSeparator);
        return {content, tail ? trim(tail->after) : std::string_view{}};
    }
    // Without the end marker, trailing white space before the separator is dropped from the
    // content as well.
    if (const auto parts = split_last(body, kReasoningSeparator))
        return {core::utf8::trim_end(parts->before), trim(parts->after)};
    return {body, {}};
}

}  // namespace

ParsedAction parse_file_block(std::string_view reply) {
    const auto block = after_first(reply, kFileMarker);
    const auto path_line = split_first(block, "\n");
    // A path with no line after it is refused, even in "WRITE_FILE: a.txt || note".
    if (!path_line)
        return core::fail("WRITE_FILE requires content after the file path (use multi-line format)");
    const auto path = trim(path_line->before);
    if (path.empty()) return core::fail("WRITE_FILE requires a file path");
    const auto [content, reasoning] = split_file_body(path_line->after);

    types::AgentAction action;
    action.action_type = types::ActionType::WriteFile;
    action.reasoning = reasoning.empty() ? fmt::format("Writing file: {}", path) : std::string(reasoning);
    action.parameters = Parameters{{"path", std::string(path)}, {"content", std::string(content)}};
    return action;
}

ParsedAction parse_memory_block(std::string_view reply) {
    const auto block = after_first(reply, kMemoryMarker);
    types::AgentAction action;
    action.action_type = types::ActionType::MemorySave;
    if (const auto parts = split_last(block, kReasoningSeparator)) {
        action.parameters = Parameters{{"memory", std::string(trim(parts->before))}};
        // The reasoning may come out empty here; no default replaces it.
        action.reasoning = trim(parts->after);
    } else {
        action.parameters = Parameters{{"memory", std::string(trim(block))}};
        action.reasoning = "Storing memory for later use";
    }
    return action;
}

}  // namespace engine::action_parsing
