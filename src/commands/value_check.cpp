/*
 * Checks one argument value against its kind before a command reads it, and words any failure the
 * way a JSON reader would. `check_value` switches on the kind and hands each case to a small
 * checker. Integers are checked by range, strings and booleans by type, and arrays element by
 * element. The two record kinds go to record_check. Every message names the value it found through
 * `describe`, so all failures share the same "found, expected" shape.
 */
#include "commands/value_check.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "commands/record_check.hpp"

namespace commands {

namespace {

using nlohmann::json;

// Strings are dumped, so they appear quoted and escaped (string "5"). Arrays and objects are named
// without their content.
std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.dump());
        case json::value_t::number_float:
            return fmt::format("floating point `{}`", value.dump());
        case json::value_t::string:
            return fmt::format("string {}", value.dump());
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// Integers only: a number written with a fraction or an exponent is read as a
// floating-point number and refused, whatever its value.
core::Result<void> check_integer(const json& value, std::int64_t min, std::uint64_t max,
                                 std::string_view expected) {
    // The JSON reader stores a non-negative literal as unsigned, so only the upper bound applies
    // here. For example, 3000000000 checked as i32 is above 2147483647 and fails as "invalid
    // value: integer `3000000000`, expected i32".
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > max)
            return core::fail(fmt::format("invalid value: {}, expected {}", describe(value), expected));
        return {};
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        // A negative value is tested against min only; a non-negative one is tested against max
        // after the cast. For example, -1 checked as u64 fails because min is 0.
        bool fits = n >= min && (n < 0 || static_cast<std::uint64_t>(n) <= max);
        if (!fits)
            return core::fail(fmt::format("invalid value: {}, expected {}", describe(value), expected));
        return {};
    }
    // Any other value, such as 5.0 or "5", is a type failure rather than a range failure.
    return core::fail(invalid_type(value, expected));
}

core::Result<void> check_string(const json& value) {
    if (value.is_string()) return {};
    return core::fail(invalid_type(value, "a string"));
}

template <class Element>
core::Result<void> check_each(const json& value, Element&& check_element) {
    if (!value.is_array()) return core::fail(invalid_type(value, "a sequence"));
    // The walk ends at the first bad element, and that element's own message is returned without
    // its position.
    for (const auto& element : value) TRY_VOID(check_element(element));
    return {};
}

core::Result<void> check_text_pair(const json& value) {
    if (!value.is_array()) return core::fail(invalid_type(value, "a tuple of size 2"));
    // For example, ["a"] fails as "invalid length 1, expected a tuple of size 2". The elements are
    // checked only once the length is right.
    if (value.size() != 2)
        return core::fail(fmt::format("invalid length {}, expected a tuple of size 2", value.size()));
    TRY_VOID(check_string(value[0]));
    return check_string(value[1]);
}

}  // namespace

std::string invalid_type(const json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

core::Result<void> check_value(Kind kind, const json& value) {
    constexpr auto int64_min = std::numeric_limits<std::int64_t>::min();
    // The upper bounds are passed as unsigned, so the single `max` parameter also covers the whole
    // u64 range.
    constexpr auto int64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    constexpr auto int32_min = std::numeric_limits<std::int32_t>::min();
    constexpr auto int32_max = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    switch (kind) {
        case Kind::Text:
            return check_string(value);
        case Kind::Int64:
            return check_integer(value, int64_min, int64_max, "i64");
        case Kind::UInt64:
            return check_integer(value, 0, std::numeric_limits<std::uint64_t>::max(), "u64");
        case Kind::Int32:
            return check_integer(value, int32_min, int32_max, "i32");
        case Kind::Flag:
            if (value.is_boolean()) return {};
            return core::fail(invalid_type(value, "a boolean"));
        case Kind::TextList:
            return check_each(value, check_string);
        case Kind::Int32List:
            return check_each(value, [](const json& e) { return check_value(Kind::Int32, e); });
        case Kind::JsonList:
            // Any array passes; its elements may be of any type.
            return check_each(value, [](const json&) { return core::Result<void>(); });
        case Kind::TextPairList:
            return check_each(value, check_text_pair);
        case Kind::Json:
            return {};
        case Kind::Settings:
            return check_settings(value);
        case Kind::AutomationScript:
            return check_automation_script(value);
    }
    // This is reached only for a value outside the enumerators, since every listed kind returns
    // inside the switch.
    return core::fail("unknown argument kind");
}

}  // namespace commands
