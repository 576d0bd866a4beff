#include "commands/record_check.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "commands/value_check.hpp"

namespace commands {

namespace {

using nlohmann::json;

enum class Field { Text, TextOrNull, Int64, Steps, Any };

struct FieldSpec {
    std::string_view name;
    Field field;
    bool required;
};

core::Result<void> check_fields(const json& value, std::string_view record,
                                std::span<const FieldSpec> fields);

constexpr FieldSpec kStepFields[] = {
    {"id", Field::Int64, true},         {"action", Field::Text, true}, {"target", Field::Text, true},
    {"description", Field::Text, true}, {"params", Field::Any, false},
};

constexpr FieldSpec kScriptFields[] = {
    {"id", Field::Int64, true},        {"name", Field::Text, true},
    {"objective", Field::Text, true},  {"nl_description", Field::TextOrNull, false},
    {"steps", Field::Steps, true},     {"additional_instructions", Field::TextOrNull, false},
    {"created_at", Field::Text, true}, {"updated_at", Field::Text, true},
};

core::Result<void> check_field(Field field, const json& value) {
    switch (field) {
        case Field::Text:
            return check_value(Kind::Text, value);
        case Field::TextOrNull:
            if (value.is_null()) return {};
            return check_value(Kind::Text, value);
        case Field::Int64:
            return check_value(Kind::Int64, value);
        case Field::Any:
            return {};
        case Field::Steps:
            if (!value.is_array()) return core::fail(invalid_type(value, "a sequence"));
            for (const auto& step : value) TRY_VOID(check_fields(step, "AutomationStep", kStepFields));
            return {};
    }
    return {};
}

core::Result<void> check_fields(const json& value, std::string_view record,
                                std::span<const FieldSpec> fields) {
    if (!value.is_object()) return core::fail(invalid_type(value, fmt::format("struct {}", record)));
    for (const auto& spec : fields) {
        auto it = value.find(spec.name);
        if (it == value.end()) {
            if (spec.required) return core::fail(fmt::format("missing field `{}`", spec.name));
            continue;
        }
        TRY_VOID(check_field(spec.field, *it));
    }
    return {};
}

}  // namespace

core::Result<void> check_settings(const json& value) {
    if (!value.is_object()) return core::fail(invalid_type(value, "struct Settings"));
    return {};
}

core::Result<void> check_automation_script(const json& value) {
    return check_fields(value, "AutomationScript", kScriptFields);
}

}  // namespace commands
