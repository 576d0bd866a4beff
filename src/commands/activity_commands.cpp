#include "commands/activity_commands.hpp"

#include "repository/activity_log_repository.hpp"

namespace commands::activity_commands {

core::Result<nlohmann::ordered_json> refresh_activity_log(const Invocation& call) {
    auto items = call.app().db(
        [](SQLite::Database& db) { return repository::activity_log_repository::get_all_activity_logs(db); });
    auto list = nlohmann::ordered_json::array();
    if (items)
        for (const auto& item : *items) list.push_back(item);
    return list;
}

}  // namespace commands::activity_commands
