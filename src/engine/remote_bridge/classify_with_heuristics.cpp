/*
 * Guesses a prompt's route from fixed word lists and byte lengths. The checks run in order: short
 * greeting, short question, follow-up word after a recent task, short reference to a recent task,
 * and otherwise new_task.
 */
#include "engine/remote_bridge/classify_with_heuristics.hpp"

#include <algorithm>
#include <array>

#include "core/utf8.hpp"

namespace engine::remote_bridge {
namespace {

constexpr std::uint64_t kRecentMs = 300'000;
// Both limits are inclusive byte counts of the lowered text: "hello there, how are you" (24 bytes)
// is a short greeting, while a 100-byte question is not short.
constexpr std::size_t kShortGreetingBytes = 29;
constexpr std::size_t kShortTextBytes = 99;

constexpr std::array<std::string_view, 10> kGreetings{"hi", "hello", "hey",   "thanks", "thank you",
                                                      "ok", "okay",  "great", "cool",   "nice"};
constexpr std::array<std::string_view, 8> kFollowUpStarts{"now",  "and",  "then",  "next",
                                                          "also", "keep", "after", "continue"};
constexpr std::array<std::string_view, 6> kReferences{"it", "that", "this", "them", "those", "these"};

// Bare letters: no word boundary on either side.
template <std::size_t N>
bool starts_with_any(std::string_view text, const std::array<std::string_view, N>& words) {
    // Prefix match only, so "history of rome" starts with "hi" and, at 15 bytes, is routed as a
    // greeting.
    return std::ranges::any_of(words, [&](std::string_view word) { return text.starts_with(word); });
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
    // Substring search anywhere in the text, so "edit the file" contains "it" and counts as a
    // reference.
    return std::ranges::any_of(words, [&](std::string_view word) { return text.find(word) != text.npos; });
}

PromptClassificationResult result(std::string label, std::optional<std::string> reply, float confidence) {
    return {.classification = std::move(label), .reply = std::move(reply), .confidence = confidence};
}

}  // namespace

PromptClassificationResult classify_with_heuristics(std::string_view prompt,
                                                    const std::optional<std::string>& last_objective,
                                                    std::optional<std::uint64_t> time_since_completion_ms) {
    const std::string lowered = core::utf8::to_lower(prompt);
    const std::size_t n = lowered.size();
    // Needs both a previous objective and a known completion time; without either, neither
    // continue_task branch can fire.
    const bool recent = last_objective && time_since_completion_ms && *time_since_completion_ms < kRecentMs;

    // Greetings are tested first, so "ok now click save" (17 bytes) becomes quick_reply even right
    // after a task.
    if (starts_with_any(lowered, kGreetings) && n <= kShortGreetingBytes)
        return result("quick_reply", "I can help with that! What desktop task would you like me to perform?",
                      0.7F);
    if (lowered.ends_with('?') && n <= kShortTextBytes)
        return result(
            "quick_reply",
            "I'd be happy to help! Could you describe a specific task you'd like me to perform on your "
            "desktop?",
            0.6F);
    if (recent && starts_with_any(lowered, kFollowUpStarts))
        return result("continue_task", std::nullopt, 0.8F);
    if (recent && contains_any(lowered, kReferences) && n <= kShortTextBytes)
        return result("continue_task", std::nullopt, 0.6F);
    // Everything else, including long questions and any prompt with no recent task, starts a new
    // task at the lowest confidence.
    return result("new_task", std::nullopt, 0.5F);
}

}  // namespace engine::remote_bridge
