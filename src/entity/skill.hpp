#pragma once
// Skills and roles: rows of user_skills.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "entity/record_fields.hpp"

namespace entity::skill {

enum class SkillType { Site, App, Role };

// "site", "app" or "role".
std::string_view skill_type_text(SkillType type);
// Lower-cased (Unicode) "role" gives Role, "app" gives App, anything else Site.
SkillType skill_type_from_text(std::string_view text);

struct Skill {
    std::int64_t id = 0;
    std::string name;
    SkillType skill_type = SkillType::Site;
    std::optional<std::vector<std::string>> domains;   // stored as the JSON text of the list
    std::optional<std::vector<std::string>> triggers;  // likewise
    std::string description;
    std::string content;
    bool is_active = true;
    bool is_default = false;
    std::string created_at;
    std::string updated_at;
};

void to_json(nlohmann::ordered_json& out, const Skill& value);

// Rows of files written before description existed read it as empty.
constexpr auto fields_of(std::type_identity<Skill>) {
    using record_fields::added_later, record_fields::field;
    return std::tuple{
        field("id", &Skill::id),
        field("name", &Skill::name),
        field("skill_type", &Skill::skill_type, record_fields::EnumText<SkillType>{skill_type_text, skill_type_from_text}),
        field("domains", &Skill::domains),
        field("triggers", &Skill::triggers),
        added_later(field("description", &Skill::description)),
        field("content", &Skill::content),
        field("is_active", &Skill::is_active),
        field("is_default", &Skill::is_default),
        field("created_at", &Skill::created_at),
        field("updated_at", &Skill::updated_at),
    };
}

}  // namespace entity::skill
