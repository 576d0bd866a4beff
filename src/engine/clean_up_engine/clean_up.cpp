/*
 * Deletes files older than kMaxAge from the screenshot folder in one pass that does not descend
 * into subfolders. creation_seconds reads a file's birth or modification time through statx.
 * clean_up compares that time with now, echoing each delete on stdout and each failed removal on
 * stderr. The one-argument form takes now from the process clock.
 */
#include "engine/clean_up_engine/clean_up.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "bootstrap/setup_directories.hpp"
#include "core/clock.hpp"
#include "core/log.hpp"

namespace engine::clean_up_engine {

std::optional<std::int64_t> creation_seconds(const std::filesystem::path& file) {
    struct statx info {};
    // Both times are requested; stx_mask tells which ones the file system actually filled in.
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
    std::int64_t seconds = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
    // No reported time, or a time before 1970, means no answer, and the caller skips the file.
    if (!(info.stx_mask & (STATX_BTIME | STATX_MTIME)) || seconds < 0) return std::nullopt;
    return seconds;
}

void clean_up(const std::filesystem::path& app_data) {
    clean_up(app_data,
             std::chrono::duration_cast<std::chrono::seconds>(core::clock().now().time_since_epoch()).count());
}

void clean_up(const std::filesystem::path& app_data, std::int64_t now) {
    static auto log = core::logger_for("Vestrel::engine::clean_up_engine");
    const auto folder = bootstrap::setup_directories::screenshot_folder(app_data);
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        if (ec) log->warn("Cannot look at the screenshot folder {}: {}", folder.string(), ec.message());
        return;
    }
    // Every step with an error code: a folder or entry that cannot be read is
    // logged and skipped, and nothing is thrown into the start.
    std::filesystem::directory_iterator entry(folder, ec);
    if (ec) {
        log->warn("Cannot list the screenshot folder {}: {}", folder.string(), ec.message());
        return;
    }
    for (; entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
        // An error while advancing ends the pass; it is logged once after the loop.
        if (ec) break;
        const auto& path = entry->path();
        std::error_code entry_ec;
        // A symbolic link to a regular file counts as a file: its age comes from the target, since
        // statx is called without AT_SYMLINK_NOFOLLOW, while remove deletes the link itself.
        if (!entry->is_regular_file(entry_ec)) {  // follows symbolic links
            if (entry_ec) log->warn("Skipping {}: {}", path.string(), entry_ec.message());
            continue;
        }
        const auto created = creation_seconds(path);
        if (!created) {
            log->warn("Skipping {}: its creation time cannot be read", path.string());
            continue;
        }
        // A file exactly kMaxAge old is kept: with now 200000 the cutoff is 113600, so a time of
        // 113600 stays and 113599 is deleted.
        if (*created >= now - kMaxAge.count()) continue;
        const auto quoted = fmt::format("\"{}\"", path.string());
        std::fputs(fmt::format("Delete {}\n", quoted).c_str(), stdout);
        if (!std::filesystem::remove(path, entry_ec))
            std::fputs(fmt::format("Failed to remove file {}: {}\n", quoted, entry_ec.message()).c_str(),
                       stderr);
    }
    if (ec) log->warn("Stopped listing the screenshot folder {}: {}", folder.string(), ec.message());
}

}  // namespace engine::clean_up_engine
