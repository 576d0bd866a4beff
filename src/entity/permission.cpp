#include "entity/permission.hpp"

#include "entity/json_fields.hpp"

namespace entity::permission {

void to_json(nlohmann::ordered_json& out, const Permission& v) {
    out = nlohmann::ordered_json::object();
    out["app_path"] = v.app_path;
    out["app_name"] = v.app_name;
    out["icon_path"] = v.icon_path;
    out["allow"] = v.allow;
}

}  // namespace entity::permission
