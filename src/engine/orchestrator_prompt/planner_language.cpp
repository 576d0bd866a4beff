// Reading the planner's replies.

#include <fmt/format.h>

#include <charconv>

#include "core/ascii_case.hpp"
#include "core/utf8.hpp"
#include "engine/orchestrator_prompt/orchestrator_prompt.hpp"

namespace engine::orchestrator_prompt {
namespace {

using agent_mode_engine::AgentPhase;
using core::utf8::trim;

// Matched against the upper-cased reply, so any casing of these prefixes counts; the dispatcher
// tries DIRECT_RESPONSE, then COMPLETE, then PHASE.
constexpr std::string_view kDirectPrefix = "DIRECT_RESPONSE";
constexpr std::string_view kCompletePrefix = "COMPLETE";
constexpr std::string_view kPhasePrefix = "PHASE";
// Body used when a DIRECT_RESPONSE reply has nothing after its prefix and colons.
constexpr std::string_view kEmptyDirectBody = "Hello! How can I help?";
// Byte limits on the lower-cased phase name and first step, used by generate_phase_goal to decide
// whether the name goes into the goal.
constexpr std::size_t kNamedGoalMaxName = 50;
constexpr std::size_t kNamedGoalLongName = 60;

// Lines split at "\n", each without a trailing "\r".
std::vector<std::string_view> lines_of(std::string_view text) {
    // Empty text yields one empty line and a trailing "\n" yields a final empty line, so the
    // result is never empty; "a\r\nb\n" gives "a", "b" and "".
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (true) {
        const auto at = text.find('\n', from);
        std::string_view line = text.substr(from, at == text.npos ? text.npos : at - from);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (at == text.npos) return lines;
        from = at + 1;
    }
}

std::string_view without_leading(std::string_view text, char c) {
    while (text.starts_with(c)) text.remove_prefix(1);
    return text;
}

// Trimmed, without leading ':' characters, trimmed again.
std::string_view after_colons(std::string_view text) { return trim(without_leading(trim(text), ':')); }

std::size_t leading_digits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    return n;
}

// The prefix is cut by length, whatever its casing: "direct_response:  Hi there" gives the body
// "Hi there".
OrchestratorDecision direct_response(std::string_view trimmed) {
    std::string body(after_colons(trimmed.substr(kDirectPrefix.size())));
    if (body.empty()) body = kEmptyDirectBody;
    return DirectResponseDecision{.title = "Quick Reply", .body = std::move(body)};
}

// "COMPLETE: wrote 3 files" gives the summary "wrote 3 files"; a bare "COMPLETE" has an empty
// summary, so the whole trimmed reply is used.
OrchestratorDecision completion(std::string_view trimmed) {
    const std::string_view summary = after_colons(trimmed.substr(kCompletePrefix.size()));
    return CompleteDecision{std::string(summary.empty() ? trimmed : summary)};
}

PhaseDecision phase_of(std::string name, std::uint32_t number, std::vector<std::string> steps) {
    // The goal is built from the name and steps before both are moved into the phase.
    std::string goal = generate_phase_goal(name, steps);
    return {AgentPhase{
        .name = std::move(name), .phase_number = number, .goal = std::move(goal), .steps = std::move(steps)}};
}

// A reply whose first line is "PHASE <n>: <name>"; none when no numbered step follows.
std::optional<OrchestratorDecision> phase_header(std::string_view trimmed) {
    // Trace: "PHASE 2: Setup\n1. a\n2. b" gives header "2: Setup", number 2, name "Setup" and
    // steps "a" and "b".
    const auto lines = lines_of(trimmed);
    std::string_view header = trim(lines.front());
    // Only these three casings are stripped; after the number, one run of ':' and then one run of
    // '-' are dropped, so "Phase 3 - Build" gives the name "Build".
    for (std::string_view prefix : {"PHASE", "Phase", "phase"})
        if (header.starts_with(prefix)) {
            header = trim(header.substr(prefix.size()));
            break;
        }
    const std::size_t digits = leading_digits(header);
    std::uint32_t number = 1;
    if (digits > 0) {
        std::uint32_t parsed = 0;
        // A missing number, or digits too large for 32 bits (from_chars then fails), leaves the
        // number at 1.
        if (std::from_chars(header.data(), header.data() + digits, parsed).ec == std::errc{}) number = parsed;
    }
    std::string name(trim(without_leading(without_leading(trim(header.substr(digits)), ':'), '-')));
    // A header with no name, such as "PHASE 4", gets the name "Phase 4".
    if (name.empty()) name = fmt::format("Phase {}", number);

    const auto body_start = trimmed.find('\n');
    // A header-only reply, or one with no numbered step below the header, gives none, and the
    // dispatcher falls back to bare_list on the whole reply.
    if (body_start == trimmed.npos) return std::nullopt;
    auto steps = parse_numbered_steps(trimmed.substr(body_start + 1));
    if (steps.empty()) return std::nullopt;
    return phase_of(std::move(name), number, std::move(steps));
}

bool is_completion_line(std::string_view line) {
    // Upper-casing makes the test case-insensitive: "Task is done." matches, while "Completed"
    // does not, being neither "COMPLETE", "COMPLETE:" nor "COMPLETE " followed by text.
    const std::string upper = core::ascii_case::to_upper(trim(line));
    return upper.starts_with("COMPLETE:") || (upper.starts_with("COMPLETE ") && upper.size() >= 9) ||
           upper == "COMPLETE" || upper.starts_with("TASK IS DONE") ||
           upper.starts_with("FULLY ACCOMPLISHED");
}

OrchestratorDecision bare_list(std::string_view reply, std::string_view trimmed) {
    // Steps come first: a reply without any numbered step is a parse error even when it has a
    // completion line. With steps, any completion line makes it a completion; otherwise it becomes
    // one unnamed phase numbered 1.
    auto steps = parse_numbered_steps(trimmed);
    if (steps.empty()) return ParseErrorDecision{std::string(reply)};
    for (std::string_view line : lines_of(trimmed)) {
        if (!is_completion_line(line)) continue;
        // Searches the whole reply for the first "complete" in any case, which may sit in a step
        // line above the completion line; then "done"; then it falls back to the whole reply.
        auto summary = extract_after(trimmed, "complete");
        if (!summary) summary = extract_after(trimmed, "done");
        return CompleteDecision{summary.value_or(std::string(trimmed))};
    }
    return phase_of("", 1, std::move(steps));
}

}  // namespace

OrchestratorDecision parse_orchestrator_response(std::string_view reply) {
    const std::string_view trimmed = trim(reply);
    // ASCII folding keeps the byte offsets of `upper` those of `trimmed`.
    const std::string upper = core::ascii_case::to_upper(trimmed);
    if (upper.starts_with(kDirectPrefix)) return direct_response(trimmed);
    if (upper.starts_with(kCompletePrefix)) return completion(trimmed);
    if (upper.starts_with(kPhasePrefix))
        if (auto phase = phase_header(trimmed)) return std::move(*phase);
    return bare_list(reply, trimmed);
}

// "1. Open file" gives "Open file" and "2) Save" gives "Save"; "3", "2024 plan" and "4." are
// skipped (no text, wrong separator, empty step).
std::vector<std::string> parse_numbered_steps(std::string_view text) {
    std::vector<std::string> steps;
    for (std::string_view raw : lines_of(text)) {
        const std::string_view line = trim(raw);
        const std::size_t digits = leading_digits(line);
        if (digits == 0 || digits == line.size()) continue;
        if (line[digits] != '.' && line[digits] != ')') continue;
        const std::string_view step = trim(line.substr(digits + 1));
        if (!step.empty()) steps.emplace_back(step);
    }
    return steps;
}

std::string generate_phase_goal(std::string_view name, const std::vector<std::string>& steps) {
    const std::size_t n = steps.size();
    const std::string compared_name = core::utf8::to_lower(trim(name));
    const std::string first = steps.empty() ? std::string() : core::utf8::to_lower(trim(steps.front()));
    const std::size_t name_bytes = compared_name.size();
    // The name must be 1 to 50 bytes, or 51 to 60 bytes when the first step is at most 50; an
    // empty name always gets the generic goal.
    const bool short_enough = (name_bytes >= 1 && name_bytes <= kNamedGoalMaxName) ||
                              (name_bytes > kNamedGoalMaxName && name_bytes <= kNamedGoalLongName &&
                               first.size() <= kNamedGoalMaxName);
    // With no steps `first` is empty and a prefix of every name, so the goal is generic. Name
    // "Setup" with first step "install deps" and 2 steps gives "Setup (complete ALL 2 steps before
    // calling PLAN)"; name "Install" with the same step gives the generic text.
    const bool says_more =
        compared_name != first && !compared_name.starts_with(first) && !first.starts_with(compared_name);
    if (short_enough && says_more)
        return fmt::format("{} (complete ALL {} steps before calling PLAN)", name, n);
    return fmt::format(
        "Complete ALL {0} steps in this phase (steps 1-{0}). Phase is NOT complete until every step is done.",
        n);
}

std::optional<std::string> extract_after(std::string_view text, std::string_view marker) {
    // Both sides are ASCII-lowered, which keeps lengths, so the offset found in the copy is valid
    // in `text`: "Task COMPLETE: all written" with marker "complete" gives "all written".
    const auto at = core::ascii_case::to_lower(text).find(core::ascii_case::to_lower(marker));
    if (at == std::string::npos) return std::nullopt;
    const std::string_view rest = after_colons(text.substr(at + marker.size()));
    // A marker with nothing but colons or spaces after it gives none, so callers can try another
    // marker.
    if (rest.empty()) return std::nullopt;
    return std::string(rest);
}

}  // namespace engine::orchestrator_prompt
