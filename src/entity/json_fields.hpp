#pragma once
// Helpers for writing and reading records as JSON; included by the sources of
// the entity records and of repositories that define records of their own.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace entity::json_fields {

// An absent optional is written as null, never left out.
template <class Json, class T>
Json nullable(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A JSON value kept as its text: written as that value (null when absent); text
// that does not parse is written as a JSON string rather than lost.
template <class Json>
Json json_text_value(const std::optional<std::string>& text) {
    if (!text) return Json(nullptr);
    auto value = Json::parse(*text, nullptr, false);
    return value.is_discarded() ? Json(*text) : value;
}

// Required field of a record read from JSON; a missing key or a wrong type is an
// error naming the field.
template <class T>
core::Result<T> required(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return core::fail(std::string("missing field `") + key + "`");
    try {
        return it->get<T>();
    } catch (const nlohmann::json::exception&) {
        return core::fail(std::string("invalid type for field `") + key + "`");
    }
}

// Optional field: a missing key or null gives no value.
template <class T>
core::Result<std::optional<T>> optional(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<T>();
    try {
        return std::optional<T>(it->get<T>());
    } catch (const nlohmann::json::exception&) {
        return core::fail(std::string("invalid type for field `") + key + "`");
    }
}

}  // namespace entity::json_fields
