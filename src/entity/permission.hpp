#pragma once
// One application's allow entry, a row of permissions.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace entity::permission {

struct Permission {
    std::string app_path;  // the key
    std::string app_name;
    std::string icon_path;
    bool allow = false;
};

void to_json(nlohmann::ordered_json& out, const Permission& value);

}  // namespace entity::permission
