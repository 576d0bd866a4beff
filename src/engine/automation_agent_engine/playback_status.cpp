/*
 * Builds the playback_status JSON objects. The base object holds isPlaying, progress and
 * statusMessage. The play form adds agentMode and an integer progress. The stopped form is not
 * playing, at progress 0.0, with "Automation stopped".
 */
#include "engine/automation_agent_engine/playback_status.hpp"

namespace engine::automation_agent_engine {

nlohmann::json playback_status(bool is_playing, const nlohmann::json& progress, std::string_view message) {
    return {{"isPlaying", is_playing}, {"progress", progress}, {"statusMessage", message}};
}

nlohmann::json play_status(bool is_playing, int progress, std::string_view message, bool agent_mode) {
    auto status = playback_status(is_playing, progress, message);
    status["agentMode"] = agent_mode;
    return status;
}

nlohmann::json stopped_playback_status() { return playback_status(false, 0.0, "Automation stopped"); }

}  // namespace engine::automation_agent_engine
