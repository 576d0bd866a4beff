#include "configuration/database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "configuration/database/migration_runner.hpp"
#include "core/log.hpp"

namespace configuration::database {
namespace {

constexpr int busy_timeout_ms = 5000;

std::shared_ptr<spdlog::logger> log() {
    static auto logger = core::logger_for("Vestrel::configuration::database");
    return logger;
}

// The database holds credentials when no secret service is available: only the
// owner may read it. SQLite gives its journal files the same mode. A symbolic
// link at the path is refused, here and by SQLite, never followed.
core::Result<void> make_private_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return core::fail(std::strerror(errno));
    const int rc = ::fchmod(fd, 0600);
    const int saved = errno;
    ::close(fd);
    if (rc != 0) return core::fail(std::strerror(saved));
    return {};
}

// A folder that exists but takes no writes from us: a read-only mount, or
// another user's folder.
bool is_read_only_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) != 0;
}

// Only the owner may look into the store's folder. One this start created, or
// one of the user's own, loses its group and other bits; a shared folder (sticky
// or writable by every user, as /tmp) named by mistake, or another user's, is
// left as it is: the database file is private wherever it lies.
core::Result<void> prepare_data_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::create_directories(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    if (ec) return core::fail(ec.message());
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return core::fail(std::strerror(errno));
    const bool shared = (info.st_mode & (S_ISVTX | S_IWOTH)) != 0;
    if (shared || info.st_uid != ::geteuid() || (info.st_mode & 0077) == 0) return {};
    if (::chmod(folder.c_str(), info.st_mode & 07700) != 0) return core::fail(std::strerror(errno));
    return {};
}

// SQLite's no-follow flag refuses a link anywhere in the path, while only a
// link at the file (or its journals) is to be refused: a home folder reached
// through a link is common. The folder is named by its physical path, so a link
// put in its place later is refused as well rather than followed.
core::Result<std::filesystem::path> with_physical_folder(const std::filesystem::path& file) {
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    auto physical = std::filesystem::canonical(folder, ec);
    if (ec) return core::fail(ec.message());
    return physical / file.filename();
}

}  // namespace

core::Result<std::unique_ptr<SQLite::Database>> open_connection(const std::filesystem::path& file) {
    const auto physical = TRY(with_physical_folder(file));
    TRY_VOID(make_private_file(physical));
    try {
        auto db = std::make_unique<SQLite::Database>(physical.string(),
                                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE |
                                                         SQLite::OPEN_URI | SQLite::OPEN_NOMUTEX |
                                                         SQLite::OPEN_NOFOLLOW,
                                                     busy_timeout_ms);
        // Probe: reading the header fails on a file that is not a database.
        {
            SQLite::Statement probe(*db, "PRAGMA user_version");
            probe.executeStep();
        }
        // This SQLite build leaves foreign keys off; the schema's cascades need them.
        db->exec("PRAGMA foreign_keys = ON");
        return db;
    } catch (const std::exception& e) {
        return core::fail(e.what());
    }
}

core::Result<std::unique_ptr<SQLite::Database>> initialize_database(
    const std::optional<std::filesystem::path>& app_data_dir) {
    if (!app_data_dir || app_data_dir->empty()) return core::fail("The app data directory should exist.");

    // Checked before the folder is touched: the store's journal needs to be
    // written beside it.
    if (is_read_only_folder(*app_data_dir))
        return core::fail(fmt::format("The app data directory {} is read-only", app_data_dir->string()));
    if (auto prepared = prepare_data_folder(*app_data_dir); !prepared)
        return core::fail("The app data directory should be created.: " + prepared.error());

    const auto file = *app_data_dir / database_file_name;
    log()->info("SQLITE_PATH: {}", file.string());

    auto main = open_connection(file);
    if (!main) return core::fail("Database initialization failed!: " + main.error());

    auto migration_connection = open_connection(file);
    if (!migration_connection) return core::fail("Error connecting to database: " + migration_connection.error());
    if (auto migrated = run_pending_migrations(**migration_connection); !migrated)
        return core::fail("Database migration failed: " + migrated.error());
    return std::move(*main);
}

}  // namespace configuration::database
