#include "permissions/permissions_engine_macos/permissions_engine_macos.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "repository/permissions_repository/permissions_repository.hpp"

namespace permissions::permissions_engine_macos {

entity::permission::Permission map_apps_to_permissions(const platform::desktop::InstalledApplication& app) {
    entity::permission::Permission permission;
    permission.app_path = core::utf8::decode_lossy(app.executable_path.value_or(app.bundle_path));
    permission.app_name = app.name;
    permission.icon_path = core::utf8::decode_lossy(app.icon_path.value_or(""));
    permission.allow = true;
    return permission;
}

void init_permissions(const configuration::state::ServiceAccess& access) {
    auto log = core::logger_for("Vestrel::permissions::permissions_engine_macos");
    auto apps = platform::desktop::current().installed_applications();
    if (!apps) {
        log->warn("Cannot list installed applications: {}", apps.error());
        return;
    }
    std::vector<entity::permission::Permission> permissions;
    for (const auto& app : *apps) {
        bool system_component = core::utf8::is_valid(app.bundle_path) &&
                                app.bundle_path.find("/System/Library") != std::string::npos;
        if (!system_component) permissions.push_back(map_apps_to_permissions(app));
    }
    auto seeded = access.db_mut([&](SQLite::Database& conn) -> core::Result<void> {
        SQLite::Transaction transaction(conn);
        for (const auto& permission : permissions) {
            auto inserted = repository::permissions_repository::insert_permission(conn, permission);
            if (!inserted) return core::fail("Failed to insert permission: " + inserted.error());
        }
        transaction.commit();
        return {};
    });
    if (!seeded) log->error("{}", seeded.error());
}

}  // namespace permissions::permissions_engine_macos
