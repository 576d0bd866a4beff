/*
 * Converts SkillType to and from its stored text and writes a Skill as JSON through its field
 * list.
 */
#include "entity/skill.hpp"

#include "core/utf8.hpp"
#include "entity/json_fields.hpp"

namespace entity::skill {

using nlohmann::ordered_json;

std::string_view skill_type_text(SkillType type) {
    switch (type) {
        case SkillType::App: return "app";
        case SkillType::Role: return "role";
        // Site breaks out to the return below, so even a value outside the enumeration yields
        // "site".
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

void to_json(ordered_json& out, const Skill& v) { json_fields::write_record(out, v); }

}  // namespace entity::skill
