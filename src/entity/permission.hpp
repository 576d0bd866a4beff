/*
 * Declares one application's permission row and its field list, which drives the record's JSON
 * form and how it is read and bound as a row.
 */
#pragma once
// One application's allow entry, a row of permissions.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "entity/record_fields.hpp"

namespace entity::permission {

struct Permission {
    std::string app_path;  // the key
    std::string app_name;
    std::string icon_path;
    // Defaults to false, so a Permission built without setting it is not allowed.
    bool allow = false;
};

void to_json(nlohmann::ordered_json& out, const Permission& value);

// Keys are written in this order: app_path, app_name, icon_path, allow.
constexpr auto fields_of(std::type_identity<Permission>) {
    using record_fields::field;
    return std::tuple{
        field("app_path", &Permission::app_path),
        field("app_name", &Permission::app_name),
        field("icon_path", &Permission::icon_path),
        field("allow", &Permission::allow),
    };
}

}  // namespace entity::permission
