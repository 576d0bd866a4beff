/*
 * Lists, creates, edits, deletes and switches skills through the skill repository, reading with
 * app().db and writing with app().db_mut. After each write that TRY lets through, announce emits
 * skill_changed with the action and id. A write that fails returns its error before any event is
 * sent. skill_text gathers the six editable fields that create and update share.
 */
#include "commands/skill_commands.hpp"

#include <SQLiteCpp/Database.h>

#include <nlohmann/json.hpp>

#include "repository/skill_repository.hpp"

namespace commands::skill_commands {
namespace {

namespace skills = repository::skill_repository;
using nlohmann::ordered_json;

// The action is one of created, updated, deleted or toggled; the page tells the changes apart only
// by this text and the id.
void announce(const Invocation& call, std::string_view action, std::int64_t id) {
    call.app().events().emit("skill_changed", {{"action", action}, {"id", id}});
}

skills::SkillText skill_text(const Invocation& call) {
    // Every field is required. skillType is turned from its text into the entity's skill type
    // before it reaches the repository.
    return {.name = call.arg<std::string>("name"),
            .skill_type = entity::skill::skill_type_from_text(call.arg<std::string>("skillType")),
            .domains = call.arg<std::vector<std::string>>("domains"),
            .triggers = call.arg<std::vector<std::string>>("triggers"),
            .description = call.arg<std::string>("description"),
            .content = call.arg<std::string>("content")};
}

}  // namespace

core::Result<ordered_json> get_all_skills(const Invocation& call) {
    const auto skills = TRY(call.app().db([](SQLite::Database& db) { return skills::get_all_skills(db); }));
    auto list = ordered_json::array();
    // Each skill goes through its JSON conversion, in the order the repository returns them.
    for (const auto& skill : skills) list.push_back(skill);
    return list;
}

core::Result<ordered_json> create_skill(const Invocation& call) {
    const auto text = skill_text(call);
    const auto id =
        TRY(call.app().db_mut([&](SQLite::Database& db) { return skills::create_skill(db, text); }));
    announce(call, "created", id);
    // Answers the new skill's id.
    return id;
}

core::Result<ordered_json> update_skill(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("skillId");
    const auto text = skill_text(call);
    // Unlike create, an update also sets the active flag, in the same write as the text.
    const bool active = call.arg<bool>("isActive");
    TRY_VOID(
        call.app().db_mut([&](SQLite::Database& db) { return skills::update_skill(db, id, text, active); }));
    announce(call, "updated", id);
    return nullptr;
}

core::Result<ordered_json> delete_skill(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("skillId");
    const bool deleted =
        TRY(call.app().db_mut([&](SQLite::Database& db) { return skills::delete_skill(db, id); }));
    // Announced even when the repository reports false, so the page refreshes either way.
    announce(call, "deleted", id);
    // Answers the repository's flag, whether a row was deleted.
    return deleted;
}

core::Result<ordered_json> toggle_skill_active(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("skillId");
    const bool active = call.arg<bool>("isActive");
    // Changes only the active flag, leaving the skill's text untouched.
    TRY_VOID(
        call.app().db_mut([&](SQLite::Database& db) { return skills::toggle_skill_active(db, id, active); }));
    announce(call, "toggled", id);
    return nullptr;
}

}  // namespace commands::skill_commands
