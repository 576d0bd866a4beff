#pragma once
// Skills and roles: rows of user_skills.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

}  // namespace entity::skill
