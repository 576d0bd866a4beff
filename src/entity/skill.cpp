#include "entity/skill.hpp"

#include "core/utf8.hpp"
#include "entity/json_fields.hpp"

namespace entity::skill {

using nlohmann::ordered_json;
using json_fields::nullable;

std::string_view skill_type_text(SkillType type) {
    switch (type) {
        case SkillType::App: return "app";
        case SkillType::Role: return "role";
        case SkillType::Site: break;
    }
    return "site";
}

SkillType skill_type_from_text(std::string_view text) {
    const auto lower = core::utf8::to_lower(text);
    if (lower == "role") return SkillType::Role;
    if (lower == "app") return SkillType::App;
    return SkillType::Site;
}

void to_json(ordered_json& out, const Skill& v) {
    out = ordered_json::object();
    out["id"] = v.id;
    out["name"] = v.name;
    out["skill_type"] = skill_type_text(v.skill_type);
    out["domains"] = nullable<ordered_json>(v.domains);
    out["triggers"] = nullable<ordered_json>(v.triggers);
    out["description"] = v.description;
    out["content"] = v.content;
    out["is_active"] = v.is_active;
    out["is_default"] = v.is_default;
    out["created_at"] = v.created_at;
    out["updated_at"] = v.updated_at;
}

}  // namespace entity::skill
