/*
 * Turns the model's answer to the recording prompt into a stored script and its questions, and
 * measures how many placeholders an answer uses.
 */
#include "engine/automation_summary_engine/reply.hpp"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"

namespace engine::automation_summary_engine {
namespace {

using nlohmann::json;

// Collects the string elements of "suggested_questions", skipping other types, then removes the
// key so the stored script holds only the rest. A value that is not an object is dumped unchanged,
// with no questions. The dump is compact, and invalid UTF-8 is replaced instead of throwing.
core::Result<GeneralizedScript> script_of(json value) {
    std::vector<std::string> questions;
    if (value.is_object()) {
        if (auto it = value.find("suggested_questions"); it != value.end() && it->is_array())
            for (const auto& question : *it)
                if (question.is_string()) questions.push_back(question.get<std::string>());
        value.erase("suggested_questions");
    }
    // A plain json keeps its object keys in byte order.
    return GeneralizedScript{value.dump(-1, ' ', false, json::error_handler_t::replace), std::move(questions)};
}

}  // namespace

core::Result<GeneralizedScript> read_recording_reply(std::string_view reply) {
    auto parsed = core::json_parse::parse(reply);
    if (parsed) return script_of(std::move(*parsed));
    const auto error = fmt::format("LLM returned invalid JSON: {}", parsed.error());
    // Fallback for prose or fences around the object: keep the text from the first "{" through the
    // last "}". If that also fails, the first parse error is reported.
    const auto first = reply.find('{');
    const auto last = reply.rfind('}');
    if (first == std::string_view::npos || last == std::string_view::npos || last < first) return core::fail(error);
    auto cut = core::json_parse::parse(reply.substr(first, last - first + 1));
    if (!cut) return core::fail(error);
    return script_of(std::move(*cut));
}

// There is no brace cut here, unlike read_recording_reply. script_of returns a value for any
// parsed JSON.
std::vector<std::string> extract_suggested_questions(std::string_view reply) {
    auto parsed = core::json_parse::parse(reply);
    if (!parsed) return {};
    return script_of(std::move(*parsed)).value().questions;
}

// Each marker is counted on its own, without overlapping itself, so shorter markers also match
// inside longer ones. One CONTACT_NAME adds 2 (CONTACT_NAME and NAME), and one SELECTED_DATE adds
// 2.
std::size_t count_generalization_markers(std::string_view reply) {
    static constexpr std::array<std::string_view, 15> kMarkers{
        "HEADLINE_",     "SEARCH_TERM",   "EMAIL_ADDRESS", "RECIPIENT_EMAIL", "NAME",
        "CONTACT_NAME",  "DATE",          "SELECTED_DATE", "FILENAME",        "DOCUMENT_NAME",
        "TEXT_CONTENT",  "MESSAGE_CONTENT", "TARGET_URL",  "PRODUCT_NAME",    "ITEM_NAME"};
    std::size_t count = 0;
    for (const auto marker : kMarkers)
        for (auto at = reply.find(marker); at != std::string_view::npos; at = reply.find(marker, at + marker.size()))
            ++count;
    return count;
}

}  // namespace engine::automation_summary_engine
