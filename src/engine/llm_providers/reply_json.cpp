/*
 * Helpers that check one member of a parsed reply and return its value or a failure text naming
 * the key. The count readers share optional_count, the text readers share read_text, and the
 * object readers return pointers into the object passed in, which stay valid only while it lives.
 */
#include "engine/llm_providers/reply_json.hpp"

#include <fmt/format.h>

#include <limits>

#include "core/json_parse.hpp"

namespace engine::llm_providers::reply_json {

core::Result<json> parse_object(std::string_view body, std::string_view what) {
    json root = TRY(core::json_parse::parse(body, "expected a JSON object"));
    if (!root.is_object())
        return core::fail(fmt::format("invalid type: {}, expected struct {}", root.type_name(), what));
    return root;
}

core::Result<std::optional<std::int64_t>> optional_count(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::int64_t>();
    // Negative numbers, floats and anything above 4294967295 fail; 4294967296 fails while
    // 4294967295 is accepted.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
        return core::fail(fmt::format("invalid value for `{}`: expected u32", key));
    // The value is widened to 64 bits for the callers.
    return std::optional<std::int64_t>(it->get<std::uint32_t>());
}

core::Result<std::int64_t> read_count(const json& object, const char* key) {
    auto count = TRY(optional_count(object, key));
    if (!count) return core::fail(fmt::format("missing field `{}`", key));
    return *count;
}

core::Result<std::int64_t> count_or_zero(const json& object, const char* key) {
    // A present but invalid count still fails rather than becoming 0.
    return TRY(optional_count(object, key)).value_or(0);
}

core::Result<std::string> read_text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return core::fail(fmt::format("missing field `{}`", key));
    if (!it->is_string())
        return core::fail(fmt::format("invalid type for `{}`: {}, expected a string", key, it->type_name()));
    return it->get<std::string>();
}

core::Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
    auto it = object.find(key);
    // A present non-string member reaches read_text and fails with its type error.
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    return std::optional<std::string>(TRY(read_text(object, key)));
}

core::Result<const json*> read_list(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return core::fail(fmt::format("missing field `{}`", key));
    if (!it->is_array()) return core::fail(fmt::format("invalid type for `{}`: expected a sequence", key));
    return &*it;
}

core::Result<const json*> read_object(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return core::fail(fmt::format("missing field `{}`", key));
    if (!it->is_object()) return core::fail(fmt::format("invalid type for `{}`: expected an object", key));
    return &*it;
}

core::Result<const json*> optional_object(const json& object, const char* key) {
    auto it = object.find(key);
    // Absent and null both give a null pointer; any other non-object value fails in read_object.
    if (it == object.end() || it->is_null()) return static_cast<const json*>(nullptr);
    return read_object(object, key);
}

}  // namespace engine::llm_providers::reply_json
