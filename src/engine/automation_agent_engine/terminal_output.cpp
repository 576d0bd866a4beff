/*
 * Turns raw terminal output into the text kept for memory, one line at a time. Each line loses its
 * carriage returns, caret pairs and escape sequences and is trimmed, then is dropped when it is
 * empty or is a progress line still under way. The kept lines are joined by single newlines, with
 * none at the end.
 */
#include "engine/automation_agent_engine/terminal_output.hpp"

#include <algorithm>
#include <array>

#include "core/utf8.hpp"

namespace engine::automation_agent_engine {
namespace {

// A line counts as progress only if it holds one of these markers and also a '%', so "Downloading
// foo.zip" with no percentage is kept.
constexpr std::array<std::string_view, 9> kProgressMarkers = {"Receiving objects:",
                                                              "Resolving deltas:",
                                                              "Counting objects:",
                                                              "Compressing objects:",
                                                              "remote: Counting objects:",
                                                              "remote: Compressing objects:",
                                                              "Downloading",
                                                              "Unpacking",
                                                              "Installing"};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string without_control_sequences(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\r') continue;
        // Caret notation: "^C" drops both characters, while a '^' before anything but an uppercase
        // letter, or at the end of the line, is kept.
        if (c == '^' && i + 1 < line.size() && line[i + 1] >= 'A' && line[i + 1] <= 'Z') {
            ++i;
            continue;
        }
        if (c == '\x1b') {
            // A sequence such as ESC[2K: skips the '[' and its parameters up to the first letter,
            // and the loop's ++i then skips that letter too. With no letter, the rest of the line
            // is dropped.
            if (i + 1 < line.size() && line[i + 1] == '[') {
                i += 2;
                while (i < line.size() && !is_ascii_letter(line[i])) ++i;
            }
            // Any other character after the escape is kept as it is.
            continue;
        }
        out += c;
    }
    return out;
}

bool is_unfinished_progress(std::string_view line) {
    const bool progress = std::ranges::any_of(
        kProgressMarkers, [&](std::string_view m) { return line.find(m) != std::string_view::npos; });
    // Example: "Receiving objects:  45% (9/20)" is dropped, while "Receiving objects: 100%
    // (20/20), done." ends with "done." and is kept.
    return progress && line.find('%') != std::string_view::npos && !line.ends_with("done.") &&
           !line.ends_with("done.K");
}

}  // namespace

std::string clean_terminal_output_for_memory(std::string_view text) {
    std::string cleaned;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string rewritten = without_control_sequences(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::string_view line = core::utf8::trim(rewritten);
        if (line.empty() || is_unfinished_progress(line)) continue;
        if (!cleaned.empty()) cleaned += '\n';
        cleaned += line;
    }
    return cleaned;
}

}  // namespace engine::automation_agent_engine
