#pragma once
// The "playback_status" payloads of the run commands and their run tasks.

#include <nlohmann/json.hpp>
#include <string_view>

namespace commands::playback_status {

nlohmann::json playback_status(bool is_playing, const nlohmann::json& progress, std::string_view message);

// What a stop shows: sent by the stop command, and by a run task whose run
// ended stopped in place of its completed status.
nlohmann::json stopped_playback_status();

}  // namespace commands::playback_status
