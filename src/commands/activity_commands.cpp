#include "commands/activity_commands.hpp"

#include "repository/activity_log_repository.hpp"

namespace commands::activity_commands {

namespace activity = repository::activity_log_repository;
using nlohmann::ordered_json;

core::Result<ordered_json> refresh_activity_log(const Invocation& call) {
    auto items = call.app().db(
        [](SQLite::Database& db) { return repository::activity_log_repository::get_all_activity_logs(db); });
    auto list = ordered_json::array();
    if (items)
        for (const auto& item : *items) list.push_back(item);
    return list;
}

core::Result<ordered_json> get_activity_history(const Invocation& call) {
    const auto offset = call.arg<std::uint64_t>("offset");
    const auto limit = call.arg<std::uint64_t>("limit");
    const auto entries = TRY(call.app().db(
        [&](SQLite::Database& db) { return activity::get_activity_history(db, offset, limit); }));
    auto list = ordered_json::array();
    for (const auto& e : entries) list.push_back(ordered_json::array({e.id, e.window_title, e.dateofentry}));
    return list;
}

core::Result<ordered_json> get_activity_full_text_by_id(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("id");
    const auto found = TRY(
        call.app().db([&](SQLite::Database& db) { return activity::get_activity_full_text_by_id(db, id); }));
    if (!found) return nullptr;
    return ordered_json::array({found->first, found->second});
}

core::Result<ordered_json> delete_activity(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("id");
    return TRY(call.app().db_mut([&](SQLite::Database& db) { return activity::delete_activity(db, id); }));
}

core::Result<ordered_json> get_activity_logs_by_automation(const Invocation& call) {
    const auto id = call.arg<std::int64_t>("automationId");
    return ordered_json(TRY(call.app().db(
        [&](SQLite::Database& db) { return activity::get_activity_logs_by_automation_id(db, id); })));
}

}  // namespace commands::activity_commands
