#include "entity/setting.hpp"

#include "entity/json_fields.hpp"

namespace entity::setting {

void to_json(nlohmann::ordered_json& out, const Setting& v) {
    out = nlohmann::ordered_json::object();
    out["setting_key"] = v.setting_key;
    out["setting_value"] = v.setting_value;
}

}  // namespace entity::setting
