#pragma once
// Helpers for writing and reading records as JSON; included by the sources of
// the entity records and of repositories that define records of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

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

// One field's value as T, or none when it has another type. An integer field
// takes only a JSON integer within T's range: the JSON library would convert a
// fraction, an exponent form, a too large number or a boolean instead (and a
// double beyond T's range has no defined conversion at all).
template <class T>
std::optional<T> value_as(const nlohmann::json& value) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (value.is_number_unsigned()) {
            const auto n = value.get<std::uint64_t>();
            return std::in_range<T>(n) ? std::optional<T>(static_cast<T>(n)) : std::nullopt;
        }
        if (value.is_number_integer()) {
            const auto n = value.get<std::int64_t>();
            return std::in_range<T>(n) ? std::optional<T>(static_cast<T>(n)) : std::nullopt;
        }
        return std::nullopt;
    } else {
        try {
            return value.get<T>();
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
    }
}

// Required field of a record read from JSON; a missing key or a wrong type is an
// error naming the field.
template <class T>
core::Result<T> required(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return core::fail(std::string("missing field `") + key + "`");
    auto value = value_as<T>(*it);
    if (!value) return core::fail(std::string("invalid type for field `") + key + "`");
    return std::move(*value);
}

// Optional field: a missing key or null gives no value.
template <class T>
core::Result<std::optional<T>> optional(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<T>();
    auto value = value_as<T>(*it);
    if (!value) return core::fail(std::string("invalid type for field `") + key + "`");
    return value;
}

}  // namespace entity::json_fields
