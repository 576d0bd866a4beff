#pragma once
// One key/value row of the settings table.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace entity::setting {

struct Setting {
    std::string setting_key;
    std::string setting_value;
};

void to_json(nlohmann::ordered_json& out, const Setting& value);

}  // namespace entity::setting
