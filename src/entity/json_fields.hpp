#pragma once
// Writing and reading records as JSON, driven by their field lists
// (entity/record_fields.hpp); included by the sources of the entity records and
// of repositories that define records of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "core/result.hpp"
#include "entity/record_fields.hpp"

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
    auto value = core::json_parse::parse_or_discarded<Json>(*text);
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

// One field's JSON value, by its codec.
template <class Json, class Value>
Json field_value(record_fields::AsIs, const Value& value) {
    if constexpr (requires { value.has_value(); }) return nullable<Json>(value);
    else return Json(value);
}
template <class Json>
Json field_value(record_fields::JsonText, const std::optional<std::string>& text) {
    return json_text_value<Json>(text);
}
template <class Json, class Enum>
Json field_value(record_fields::EnumText<Enum> codec, Enum value) {
    return Json(codec.to_text(value));
}
template <class Json, class Element>
Json field_value(record_fields::ListOf<Element>, const std::vector<Element>& list) {
    return Json(list);
}

// One field read from `object` into `value`, by its codec. Missing keys and
// wrong types are errors naming the field, as in `required` and `optional`.
template <class T>
core::Result<void> read_field(record_fields::AsIs, const nlohmann::json& object, const char* key, T& value) {
    value = TRY(required<T>(object, key));
    return {};
}
template <class T>
core::Result<void> read_field(record_fields::AsIs, const nlohmann::json& object, const char* key,
                              std::optional<T>& value) {
    value = TRY(optional<T>(object, key));
    return {};
}
// Any JSON value, kept as its text; null or missing gives none.
inline core::Result<void> read_field(record_fields::JsonText, const nlohmann::json& object, const char* key,
                                     std::optional<std::string>& value) {
    if (auto it = object.find(key); it != object.end() && !it->is_null()) value = it->dump();
    return {};
}
template <class Element>
core::Result<void> read_field(record_fields::ListOf<Element> codec, const nlohmann::json& object, const char* key,
                              std::vector<Element>& list) {
    auto it = object.find(key);
    if (it == object.end()) return core::fail(std::string("missing field `") + key + "`");
    if (!it->is_array()) return core::fail(std::string("invalid type for field `") + key + "`");
    for (const auto& item : *it) list.push_back(TRY(codec.read(item)));
    return {};
}

// The record as a JSON object: its fields in declaration order (for an
// ordered_json; a json sorts its keys), absent optionals as null.
template <class Json, record_fields::WithFields Record>
void write_record(Json& out, const Record& record) {
    out = Json::object();
    record_fields::for_each_field<Record>([&](const auto& field) {
        out[field.name] = field_value<Json>(field.codec, record_fields::member_of(record, field.access));
    });
}

// Reads the record from a JSON object: keys in any order, unknown keys ignored,
// the first field (in declaration order) that cannot be read fails the record.
template <record_fields::WithFields Record>
core::Result<Record> read_record(const nlohmann::json& object, const char* not_an_object) {
    if (!object.is_object()) return core::fail(not_an_object);
    Record record;
    core::Result<void> read;
    record_fields::all_fields<Record>([&](const auto& field) {
        read = read_field(field.codec, object, field.name, record_fields::member_of(record, field.access));
        return read.has_value();
    });
    if (!read) return core::fail(std::move(read).error());
    return record;
}

}  // namespace entity::json_fields
