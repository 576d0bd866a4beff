#include "engine/clean_up_engine/clean_up.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "bootstrap/setup_directories.hpp"
#include "core/clock.hpp"

namespace engine::clean_up_engine {

std::optional<std::int64_t> creation_seconds(const std::filesystem::path& file) {
    struct statx info {};
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
    std::int64_t seconds = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
    if (!(info.stx_mask & (STATX_BTIME | STATX_MTIME)) || seconds < 0) return std::nullopt;
    return seconds;
}

void clean_up(const std::filesystem::path& app_data) {
    clean_up(app_data,
             std::chrono::duration_cast<std::chrono::seconds>(core::clock().now().time_since_epoch()).count());
}

void clean_up(const std::filesystem::path& app_data, std::int64_t now) {
    auto folder = bootstrap::setup_directories::screenshot_folder(app_data);
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) return;
    for (const auto& entry : entries) {
        std::error_code entry_ec;
        if (!entry.is_regular_file(entry_ec)) continue;  // follows symbolic links
        auto created = creation_seconds(entry.path());
        if (!created || *created >= now - kMaxAge.count()) continue;
        auto quoted = fmt::format("\"{}\"", entry.path().string());
        std::fputs(fmt::format("Delete {}\n", quoted).c_str(), stdout);
        if (!std::filesystem::remove(entry.path(), entry_ec))
            std::fputs(fmt::format("Failed to remove file {}: {}\n", quoted, entry_ec.message()).c_str(),
                       stderr);
    }
}

}  // namespace engine::clean_up_engine
