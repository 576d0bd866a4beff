/*
 * Parses the planner model's raw reply into a PlannerReply. read_planner_reply trims the reply and
 * splits it into lines. A first line that is DIRECT_RESPONSE goes to read_direct_answer, which
 * stores the answer behind a "DIRECT_RESPONSE:" prefix. Otherwise the name comes from a leading
 * NAME: line and the steps from the remaining lines. When no NAME line gives a name, fallback_name
 * builds one from the prompt's first words.
 */
#include "engine/script_generator/planner_reply.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/script_generator/module_log.hpp"

namespace engine::script_generator {
namespace {

constexpr std::string_view kNameMark = "NAME:";
constexpr std::string_view kDirectMark = "DIRECT_RESPONSE";
constexpr std::size_t kFallbackWords = 4;

// Lines split at line feeds; a carriage return stays on its line.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != text.npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    // The last piece is always pushed, so the result never is empty, even for empty text.
    // read_planner_reply relies on this when it reads lines.front().
    lines.push_back(text.substr(from));
    return lines;
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
    // std::ranges::equal also compares lengths, so "direct_response" matches kDirectMark while
    // "DIRECT_RESPONSE:" with a colon does not. Only A–Z are folded.
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool is_blank(std::string_view line) { return core::utf8::trim(line).empty(); }
bool is_plan_name_line(std::string_view line) { return line.starts_with(kNameMark); }
bool is_direct_mark(std::string_view line) {
    return equals_ascii_case_insensitive(core::utf8::trim(line), kDirectMark);
}

std::string name_of(std::string_view line) {
    return std::string(core::utf8::trim(line.substr(kNameMark.size())));
}

// The lines after the leading ones that `skip` accepts, joined and trimmed.
template <class Skip>
std::string body_after(const std::vector<std::string_view>& lines, Skip skip) {
    // Only leading lines are skipped: for "NAME: X", "", "1. a", "NAME: y" the body is "1.
    // a\nNAME: y".
    auto first = std::ranges::find_if_not(lines, skip);
    std::string joined = fmt::format("{}", fmt::join(first, lines.end(), "\n"));
    return std::string(core::utf8::trim(joined));
}

PlannerReply read_direct_answer(const std::vector<std::string_view>& lines, std::string_view prompt) {
    // Unlike the plan path, a NAME line anywhere in a direct reply gives the name, and the first
    // one wins.
    auto name_line = std::ranges::find_if(lines, is_plan_name_line);
    std::string name = name_line != lines.end() ? name_of(*name_line) : fallback_name(prompt);
    std::string answer = body_after(lines, [](std::string_view line) {
        return is_direct_mark(line) || is_plan_name_line(line) || is_blank(line);
    });
    logger()->info("Direct response detected - name: {}, body length: {}", core::text_cut::echo(name),
                   answer.size());
    return {.steps = fmt::format("{}:{}", kDirectMark, answer), .name = std::move(name)};
}

}  // namespace

std::string fallback_name(std::string_view prompt) {
    std::vector<std::string> words;
    std::string word;
    for (char32_t c : core::utf8::to_u32(prompt)) {
        if (!core::utf8::is_white_space(c)) {
            word += core::utf8::from_u32(std::u32string_view(&c, 1));
            continue;
        }
        if (!word.empty()) words.push_back(std::exchange(word, {}));
        // A word ends at white space, and the loop stops once four are held, so "  open the mail
        // app now" gives "open the mail app". An empty or all-white-space prompt gives an empty
        // name.
        if (words.size() == kFallbackWords) break;
    }
    if (!word.empty() && words.size() < kFallbackWords) words.push_back(std::move(word));
    return fmt::format("{}", fmt::join(words, " "));
}

PlannerReply read_planner_reply(std::string_view reply, std::string_view prompt) {
    const std::string_view trimmed = core::utf8::trim(reply);
    const std::vector<std::string_view> lines = split_lines(trimmed);
    if (is_direct_mark(lines.front())) return read_direct_answer(lines, prompt);

    std::string name = is_plan_name_line(lines.front()) ? name_of(lines.front()) : fallback_name(prompt);
    // With one or two lines the whole trimmed reply becomes the steps, NAME line included: "NAME:
    // X\n1. open" keeps both lines. From three lines on, leading NAME and blank lines are dropped.
    std::string steps =
        lines.size() > 2
            ? body_after(lines, [](std::string_view line) { return is_plan_name_line(line) || is_blank(line); })
            : std::string(trimmed);
    logger()->info("Generated name: {}", core::text_cut::echo(name));
    logger()->info("Generated {} steps of description", split_lines(steps).size());
    return {.steps = std::move(steps), .name = std::move(name)};
}

}  // namespace engine::script_generator
