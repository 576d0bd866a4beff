#pragma once
// Where a typed message goes, as the classifiers answer it, and the reader of
// a model's classification reply.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace engine::remote_bridge {

struct PromptClassificationResult {
    // "new_task", "continue_task", "quick_reply", "needs_clarification" or
    // "continuation"; a model's own label is passed on as written.
    std::string classification;
    std::optional<std::string> reply;
    std::optional<std::string> clarification_question;
    float confidence = 0.0F;
};

// All four keys in order, absent values null; the confidence is written with
// the fewest digits that read back as the same float (0.7, not 0.699999988).
void to_json(nlohmann::ordered_json& out, const PromptClassificationResult& value);

// The log form: `PromptClassificationResult { classification: "x", reply: None, ... }`.
std::string debug_form(const PromptClassificationResult& value);

// The whole reply as the record, else the slice from the first "{" to the last
// "}". `classification` and `confidence` are required.
core::Result<PromptClassificationResult> extract_json_and_parse(std::string_view reply);

}  // namespace engine::remote_bridge
