#include "commands/permission_commands.hpp"

#include "repository/permissions_repository/permissions_repository.hpp"

namespace commands::permission_commands {

namespace permission_rows = repository::permissions_repository;

core::Result<nlohmann::ordered_json> update_app_permissions(const Invocation& call) {
    const auto app_path = call.arg<std::string>("appPath");
    const auto allow = call.arg<bool>("allow");
    TRY_VOID(call.app().db_mut(
        [&](SQLite::Database& db) { return permission_rows::update_permission(db, app_path, allow); }));
    return nullptr;
}

core::Result<nlohmann::ordered_json> get_app_permissions(const Invocation& call) {
    return nlohmann::ordered_json(
        TRY(call.app().db([](SQLite::Database& db) { return permission_rows::get_permissions(db); })));
}

}  // namespace commands::permission_commands
