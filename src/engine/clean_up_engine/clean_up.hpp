#pragma once
// Deletes files older than one day from the screenshot folder, judged by their
// creation time (the modification time where the file system keeps none).
// Subfolders and their contents are left alone. A folder or entry that cannot
// be read is logged and skipped; nothing throws.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace engine::clean_up_engine {

inline constexpr std::chrono::seconds kMaxAge{86400};

// `now` is the current time in seconds since 1970 (given by tests).
void clean_up(const std::filesystem::path& app_data, std::int64_t now);
void clean_up(const std::filesystem::path& app_data);

// Seconds since 1970 of the file's birth, else of its last modification; none
// when neither can be read or the time lies before 1970.
std::optional<std::int64_t> creation_seconds(const std::filesystem::path& file);

}  // namespace engine::clean_up_engine
