#pragma once
// The "playback_status" payloads of the run commands and of the closing events
// that a run's lease sends.

#include <nlohmann/json.hpp>
#include <string_view>

namespace engine::automation_agent_engine {

nlohmann::json playback_status(bool is_playing, const nlohmann::json& progress, std::string_view message);

// The play command's and its run's form: with agentMode, and an integer progress.
nlohmann::json play_status(bool is_playing, int progress, std::string_view message, bool agent_mode);

// What a stop shows: sent by the stop command, and in place of the completed
// status for a run that ended stopped.
nlohmann::json stopped_playback_status();

}  // namespace engine::automation_agent_engine
