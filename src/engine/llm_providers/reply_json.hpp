#pragma once
// Reading the JSON replies of the model services. A reply comes from the
// network, so every shape it may take ends in a value or an error text naming
// the field, never an exception. Texts never quote the body.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace engine::llm_providers::reply_json {

using nlohmann::json;

// The body as a JSON object; `what` names the expected record in the error.
core::Result<json> parse_object(std::string_view body, std::string_view what);

// A token count: an unsigned 32-bit integer; absent or null gives none.
core::Result<std::optional<std::int64_t>> optional_count(const json& object, const char* key);
// The same, required.
core::Result<std::int64_t> read_count(const json& object, const char* key);
// The same, 0 when absent.
core::Result<std::int64_t> count_or_zero(const json& object, const char* key);

// A required text member.
core::Result<std::string> read_text(const json& object, const char* key);
// A text member; absent or null gives none.
core::Result<std::optional<std::string>> optional_text(const json& object, const char* key);

// A required list member.
core::Result<const json*> read_list(const json& object, const char* key);

// A required object member.
core::Result<const json*> read_object(const json& object, const char* key);

// A member that must be an object when present; null when absent or null.
core::Result<const json*> optional_object(const json& object, const char* key);

}  // namespace engine::llm_providers::reply_json
