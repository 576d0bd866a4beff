/*
 * Declares the settings row and its field list; both members are plain strings, written and read
 * as they are.
 */
#pragma once
// One key/value row of the settings table.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "entity/record_fields.hpp"

namespace entity::setting {

struct Setting {
    std::string setting_key;
    std::string setting_value;
};

void to_json(nlohmann::ordered_json& out, const Setting& value);

constexpr auto fields_of(std::type_identity<Setting>) {
    using record_fields::field;
    // setting_key comes first, so it leads the written object.
    return std::tuple{field("setting_key", &Setting::setting_key), field("setting_value", &Setting::setting_value)};
}

}  // namespace entity::setting
