/*
 * Reads a classification record out of a model reply, and writes one back out as JSON or as a
 * debug string. extract_json_and_parse tries the whole reply first, then the span from its first {
 * to its last }. record_from_json checks the fields and their types. to_json and debug_form format
 * the same four fields.
 */
#include "engine/remote_bridge/prompt_classification.hpp"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <string>

#include "core/json_parse.hpp"

namespace engine::remote_bridge {
namespace {

using nlohmann::json;

// JSON quoting gives quoted, escaped text; a newline, for example, shows as backslash n.
std::string debug_text(const std::string& text) { return json(text).dump(); }

std::string debug_optional(const std::optional<std::string>& text) {
    return text ? fmt::format("Some({})", debug_text(*text)) : "None";
}

// The record from one JSON value; the failure reads like a JSON reader's.
core::Result<PromptClassificationResult> record_from_json(const json& value) {
    // classification and confidence are required; reply and clarification_question may be absent
    // or null, and other keys are ignored. confidence is not range-checked.
    if (!value.is_object()) return core::fail("invalid type: expected struct PromptClassificationResult");
    const auto classification = value.find("classification");
    if (classification == value.end()) return core::fail("missing field `classification`");
    if (!classification->is_string())
        return core::fail("invalid type for `classification`, expected a string");
    const auto confidence = value.find("confidence");
    if (confidence == value.end()) return core::fail("missing field `confidence`");
    if (!confidence->is_number()) return core::fail("invalid type for `confidence`, expected f32");

    PromptClassificationResult result{.classification = classification->get<std::string>(),
                                      .confidence = confidence->get<float>()};
    for (auto [key, field] : {std::pair{"reply", &result.reply},
                              std::pair{"clarification_question", &result.clarification_question}}) {
        const auto member = value.find(key);
        if (member == value.end() || member->is_null()) continue;
        if (!member->is_string())
            return core::fail(fmt::format("invalid type for `{}`, expected a string", key));
        *field = member->get<std::string>();
    }
    return result;
}

core::Result<PromptClassificationResult> parse_record(std::string_view text) {
    return record_from_json(TRY(core::json_parse::parse(text)));
}

// fmt writes a float's shortest round-trip digits; reading those as a double
// keeps them when the JSON is written.
double shortest_double(float value) {
    // Example: 0.8F widened directly is about 0.800000011920929, but fmt prints "0.8", which reads
    // back as the double 0.8. If reading fails, the widened value stays.
    const std::string digits = fmt::format("{}", value);
    double out = value;
    std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return out;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const PromptClassificationResult& value) {
    out = nlohmann::ordered_json::object();
    out["classification"] = value.classification;
    // Absent optionals are written as explicit nulls, and the keys keep a fixed order.
    out["reply"] = value.reply ? nlohmann::ordered_json(*value.reply) : nullptr;
    out["clarification_question"] =
        value.clarification_question ? nlohmann::ordered_json(*value.clarification_question) : nullptr;
    out["confidence"] = shortest_double(value.confidence);
}

std::string debug_form(const PromptClassificationResult& value) {
    return fmt::format(
        "PromptClassificationResult {{ classification: {}, reply: {}, clarification_question: {}, "
        "confidence: {} }}",
        debug_text(value.classification), debug_optional(value.reply),
        debug_optional(value.clarification_question), value.confidence);
}

core::Result<PromptClassificationResult> extract_json_and_parse(std::string_view reply) {
    // A reply that is already the bare object is used as is; when it is not, this parse error is
    // dropped.
    if (auto whole = parse_record(reply)) return whole;
    const auto open = reply.find('{');
    if (open == std::string_view::npos) return core::fail("No JSON object found");
    // Example: "Sure: {...} Done." is cut down to the braces. Text with } before the first { gives
    // Invalid JSON boundaries, and braces in the surrounding prose are taken in too.
    const auto close = reply.rfind('}');
    if (close == std::string_view::npos) return core::fail("No closing brace found");
    if (open >= close) return core::fail("Invalid JSON boundaries");
    auto sliced = parse_record(reply.substr(open, close - open + 1));
    if (!sliced) return core::fail(fmt::format("JSON parse error: {}", sliced.error()));
    return sliced;
}

}  // namespace engine::remote_bridge
