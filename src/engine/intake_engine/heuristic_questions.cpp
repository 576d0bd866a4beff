/*
 * Picks clarifying questions by keyword tests on the lower-cased objective. Each keyword group
 * that matches adds its questions in a fixed order. A generic question about constraints is used
 * only when no group matched and the task is not a simple one. The list is then cut to three
 * questions, so groups checked later are the first to be dropped.
 */
#include "engine/intake_engine/heuristic_questions.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/utf8.hpp"

namespace engine::intake_engine {
namespace {

constexpr std::size_t kMaxQuestions = 3;
constexpr std::size_t kShortNavigationWords = 10;

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view word) { return text.find(word) != text.npos; });
}

// Counts runs of non-white-space code points, so leading, trailing and repeated spaces never add a
// word.
std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (char32_t c : core::utf8::to_u32(text)) {
        const bool space = core::utf8::is_white_space(c);
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

// A one-shot task (open, launch, close, a short navigation) needs no questions.
bool simple_task(std::string_view text) {
    // These are substring tests, so "reopen" or "enclose" also count as simple tasks. A navigation
    // counts only when it has fewer than ten words.
    return contains_any(text, {"open", "launch", "close"}) ||
           (text.find("navigate to") != text.npos && word_count(text) < kShortNavigationWords);
}

}  // namespace

std::vector<std::string> heuristic_questions(std::string_view objective) {
    const std::string text = core::utf8::to_lower(objective);
    std::vector<std::string> questions;
    // The naming question depends on the file group matching first. "report" on its own, without a
    // file keyword, adds nothing.
    if (contains_any(text, {"file", "export", "save", "download"})) {
        questions.emplace_back("Where should the files be saved? (provide full folder path)");
        if (contains_any(text, {"export", "report"}))
            questions.emplace_back("What naming convention should be used for the files?");
    }
    if (contains_any(text, {"date", "time", "period", "daily", "weekly"}))
        questions.emplace_back("What date range or time period should be used?");
    if (contains_any(text, {"search", "find", "filter", "specific"}))
        questions.emplace_back("What specific criteria should be used for filtering?");
    if (contains_any(text, {"email", "send", "notify"}))
        questions.emplace_back("What email address(es) should be used?");
    if (contains_any(text, {"process", "analyze", "calculate"}))
        questions.emplace_back("Are there any specific thresholds or limits to consider?");

    // The fallback is added only to an empty list, so it never competes with keyword questions
    // during the cut below.
    if (questions.empty() && !simple_task(text))
        questions.emplace_back("Are there any special constraints or edge cases I should handle?");
    // "export daily report and email it" matches four questions: folder, naming, date and email.
    // The cut drops the email question.
    if (questions.size() > kMaxQuestions) questions.resize(kMaxQuestions);
    return questions;
}

}  // namespace engine::intake_engine
